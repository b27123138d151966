#include "resident/resident_update.h"

#include <algorithm>

#include "dialogue/sections.h"
#include "resident/resident_driver.h"

namespace kormix {

namespace {

constexpr const char* driver_found =
    "There is a driver in memory - attempting to modify parameters.";
constexpr const char* resolution_done = "        Resolution data has been modified.";
constexpr const char* colors_done = "        Color and Background data have been modified.";

// The older kind's cursor colours stay as the resident driver has them: none of the four bytes
// is carried over.
constexpr uint16_t older_kind_cursor_color_count = 0;

// Copies the image bytes from `first` up to but not including `end` to the same places of the
// resident copy, the bounds compared as signed 16-bit numbers. Whatever the header says, no byte
// from outside the image is copied.
void copy_to_resident(Installer& run, uint16_t segment, uint16_t first, uint16_t end) {
    const int from = std::max(0, static_cast<int>(static_cast<int16_t>(first)));
    const int to =
        std::min(static_cast<int>(DriverImage::size), static_cast<int>(static_cast<int16_t>(end)));
    for (int i = from; i < to; ++i) {
        run.memory.write_far_byte(segment, static_cast<uint16_t>(resident_base + i),
                                  run.image.byte(static_cast<size_t>(i)));
    }
}

uint16_t after(uint16_t pointer, size_t length) {
    return static_cast<uint16_t>(pointer + length);
}

void update_current_kind(Installer& run, uint16_t segment, bool active) {
    TextConsole& console = run.console;
    const DriverImage& image = run.image;
    const uint16_t config_end = after(image.config_ptr, block_size::config);
    // An active driver is drawing in its mode; only its colours may change under it.
    if (!active) {
        copy_to_resident(run, segment, image.resolution_ptr, config_end);
        console.print_message("        Configuration data has been updated.\n");
        console.print_message("%s\n", resolution_done);
    }
    copy_to_resident(run, segment, config_end, after(image.colors_ptr, block_size::colors));
    console.print_message("%s\n", colors_done);
}

void update_older_kind(Installer& run, uint16_t segment, bool active) {
    TextConsole& console = run.console;
    const DriverImage& image = run.image;
    if (!active) {
        console.print_message("        Configuration data has been modified.\n");
        copy_to_resident(run, segment, image.config_ptr,
                         after(image.config_ptr, block_size::config));
        console.print_message("%s\n", resolution_done);
        copy_to_resident(run, segment, image.resolution_ptr,
                         after(image.resolution_ptr, block_size::resolution_copy));
    }
    console.print_message("%s\n", colors_done);
    copy_to_resident(run, segment, image.cursor_colors_ptr,
                     after(image.cursor_colors_ptr, older_kind_cursor_color_count));
}

}  // namespace

void update_resident(Installer& run) {
    TextConsole& console = run.console;
    print_warning(console, "\nAutoCAD ADI driver was successfully modified!\n");
    console.print_message(" \n");

    // Through the vector as it stands now: the operator may have moved the driver to another.
    RealModeMemory& memory = run.memory;
    const uint16_t segment = resident_segment(memory, run.image.vector_number());
    const uint16_t signature = memory.read_far_word(segment, resident_signature_offset);
    if (signature != signature_current && signature != signature_older) {
        return;
    }
    console.print_message("\n%s\n", driver_found);
    // Read once: the resident driver may change it while we copy, but the copy follows one state.
    const bool active = memory.read_far_word(segment, resident_active_word_offset) != 0;
    if (signature == signature_current) {
        update_current_kind(run, segment, active);
    } else {
        update_older_kind(run, segment, active);
    }
}

}  // namespace kormix
