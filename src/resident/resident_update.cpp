#include "resident/resident_update.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/sections.h"
#include "resident/resident_driver.h"

namespace kormix {

namespace {

constexpr const char* driver_found =
    "There is a driver in memory - attempting to modify parameters.";
constexpr const char* resolution_done = "        Resolution data has been modified.";
constexpr const char* colors_done = "        Color and Background data have been modified.";

constexpr uint16_t older_kind_cursor_color_count = 0;

// The image bytes from `first` up to but not including `end`, the bounds compared as signed
// 16-bit numbers. Whatever the header says, no byte from outside the image is taken.
struct Span {
    int from;
    int to;
};

Span span(uint16_t first, uint16_t end) {
    return {
        std::max(0, static_cast<int>(static_cast<int16_t>(first))),
        std::min(static_cast<int>(DriverImage::size), static_cast<int>(static_cast<int16_t>(end)))};
}

uint16_t after(uint16_t pointer, size_t length) {
    return static_cast<uint16_t>(pointer + length);
}

// What an update copies to a resident copy of the given kind, each span with the line that says
// it, in the order they are said.
struct Part {
    Span bytes;
    const char* before;             // said before the copy, or null
    std::vector<const char*> done;  // said after it
};

std::vector<Part> update_parts(const DriverImage& image, bool current, bool active) {
    std::vector<Part> parts;
    if (current) {
        const uint16_t config_end = after(image.config_ptr, block_size::config);
        // An active driver is drawing in its mode; only its colours may change under it.
        if (!active) {
            parts.push_back({span(image.resolution_ptr, config_end),
                             nullptr,
                             {"        Configuration data has been updated.", resolution_done}});
        }
        parts.push_back({span(config_end, after(image.colors_ptr, block_size::colors)),
                         nullptr,
                         {colors_done}});
        return parts;
    }
    if (!active) {
        parts.push_back({span(image.config_ptr, after(image.config_ptr, block_size::config)),
                         "        Configuration data has been modified.",
                         {}});
        parts.push_back(
            {span(image.resolution_ptr, after(image.resolution_ptr, block_size::resolution_copy)),
             resolution_done,
             {}});
    }
    // The older kind's cursor colours stay as the resident driver has them: none of the four
    // bytes is carried over.
    parts.push_back({span(image.cursor_colors_ptr,
                          after(image.cursor_colors_ptr, older_kind_cursor_color_count)),
                     colors_done,
                     {}});
    return parts;
}

// The resident copy found through the vector as it stands now (the operator may have moved the
// driver to another): its segment, kind and whether it is active; none when no copy is there.
struct Found {
    uint16_t segment;
    bool current;
    bool active;
};

std::optional<Found> find_resident(Installer& run) {
    RealModeMemory& memory = run.memory;
    const uint16_t segment = resident_segment(memory, run.image.vector_number());
    const uint16_t signature = memory.read_far_word(segment, resident_signature_offset);
    if (!is_driver_signature(signature)) {
        return std::nullopt;
    }
    // Read once: the resident driver may change it while we copy, but the copy follows one state.
    const bool active = memory.read_far_word(segment, resident_active_word_offset) != 0;
    return Found{segment, signature == signature_current, active};
}

// Throws unless the resident copy behind the vector the probe looked through is where, and of
// the kind, it was then (or there is none, as then). The dialogue asked its questions for that
// copy, and a running PC may have moved it, unloaded it or loaded another since; whether it is
// active is read again by the update itself.
void check_unmoved(Installer& run, const std::optional<Found>& now) {
    const Installer::ProbedResident& probed = *run.probed;
    uint16_t segment = 0;
    uint16_t signature = 0;
    if (probed.vector == run.image.vector_number()) {
        segment = now ? now->segment : 0;
        signature = now ? (now->current ? signature_current : signature_older) : 0;
    } else {
        segment = resident_segment(run.memory, probed.vector);
        signature = run.memory.read_far_word(segment, resident_signature_offset);
    }
    const bool was = is_driver_signature(probed.signature);
    const bool is = is_driver_signature(signature);
    char change[160];
    if (was && !is) {
        std::snprintf(change, sizeof change,
                      "the resident copy behind interrupt vector %02X at segment %04X is gone",
                      probed.vector, probed.segment);
    } else if (!was && is) {
        std::snprintf(change, sizeof change,
                      "a resident copy appeared behind interrupt vector %02X at segment %04X",
                      probed.vector, segment);
    } else if (was && segment != probed.segment) {
        std::snprintf(change, sizeof change,
                      "the resident copy behind interrupt vector %02X moved from segment %04X to "
                      "%04X",
                      probed.vector, probed.segment, segment);
    } else if (was && signature != probed.signature) {
        std::snprintf(change, sizeof change,
                      "the resident copy behind interrupt vector %02X at segment %04X changed its "
                      "kind (signature %04X to %04X)",
                      probed.vector, segment, probed.signature, signature);
    } else {
        return;
    }
    throw MemoryFailure{std::string(change) +
                        " since the run looked at it, so it was left as it is"};
}

// The resident copy an update writes to, once the one the probe saw is found unchanged.
std::optional<Found> find_for_update(Installer& run) {
    std::optional<Found> found = find_resident(run);
    if (run.probed) {
        check_unmoved(run, found);
    }
    return found;
}

uint8_t resident_byte(Installer& run, uint16_t segment, int i) {
    const uint16_t offset = static_cast<uint16_t>(resident_base + i);
    // Memory is read a word at a time; a byte is the low half of the word that starts there.
    return static_cast<uint8_t>(run.memory.read_far_word(segment, offset) & 0xFF);
}

// Copies the parts into the copy; what the update says of them, said once its writes landed.
std::vector<const char*> copy_found(Installer& run, const Found& found) {
    run.console.print_message("\n%s\n", driver_found);
    std::vector<const char*> said;
    for (const Part& part : update_parts(run.image, found.current, found.active)) {
        if (part.before != nullptr) {
            said.push_back(part.before);
        }
        for (int i = part.bytes.from; i < part.bytes.to; ++i) {
            run.memory.write_far_byte(found.segment, static_cast<uint16_t>(resident_base + i),
                                      run.image.byte(static_cast<size_t>(i)));
        }
        said.insert(said.end(), part.done.begin(), part.done.end());
    }
    return said;
}

}  // namespace

void update_resident(Installer& run) {
    TextConsole& console = run.console;
    print_warning(console, "\nAutoCAD ADI driver was successfully modified!\n");
    console.print_message(" \n");
    update_resident_copy(run);
}

bool resident_copy_differs(Installer& run) {
    HeldPc held(run.memory, {run.image.vector_number()});
    const std::optional<Found> found = find_resident(run);
    bool differs = false;
    if (found) {
        for (const Part& part : update_parts(run.image, found->current, found->active)) {
            for (int i = part.bytes.from; i < part.bytes.to && !differs; ++i) {
                differs =
                    resident_byte(run, found->segment, i) != run.image.byte(static_cast<size_t>(i));
            }
        }
    }
    held.land();
    return differs;
}

void update_resident_copy(Installer& run) {
    // The PC must not be running the copy the update looks at, nor the one the probe saw.
    const uint8_t vector = run.image.vector_number();
    HeldPc held(run.memory, {vector, run.probed ? run.probed->vector : vector});
    std::vector<const char*> said;
    if (const std::optional<Found> found = find_for_update(run)) {
        said = copy_found(run, *found);
    }
    // Nothing is said to be updated or modified before it is.
    held.land();
    for (const char* line : said) {
        run.console.print_message("%s\n", line);
    }
}

}  // namespace kormix
