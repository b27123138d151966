// The resident steps one at a time, where a whole run cannot show what they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "driver_builder.h"
#include "driver_file/driver_file_steps.h"
#include "image/memory_driver_files.h"
#include "memory/flat_memory.h"
#include "resident/interrupt_vector_editor.h"
#include "resident/resident_probe.h"
#include "resident/resident_update.h"
#include "support/resident_copy.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::place_resident;
using testing::ResidentCopy;
using testing::strip_markers;

// Remembers every access, with how much had been written to the screen at that moment.
class TracingMemory : public FlatMemory {
public:
    explicit TracingMemory(const StringSink& screen) : screen_(screen) {}

    struct Access {
        bool write;
        uint16_t segment;
        uint16_t offset;
        std::string shown;  // the plain transcript so far
    };

    uint16_t read_far_word(uint16_t segment, uint16_t offset) override {
        accesses.push_back({false, segment, offset, strip_markers(screen_.text())});
        return FlatMemory::read_far_word(segment, offset);
    }
    void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) override {
        accesses.push_back({true, segment, offset, strip_markers(screen_.text())});
        FlatMemory::write_far_byte(segment, offset, value);
    }

    std::vector<Access> accesses;

private:
    const StringSink& screen_;
};

// One installer with a driver already loaded and checked, ready for the resident steps.
struct LoadedDriver {
    LoadedDriver(const std::vector<uint8_t>& driver, std::string answers)
        : bytes(std::move(answers)), input(bytes), console(screen, input), memory(sink) {
        const size_t length = std::min(driver.size(), DriverImage::size);
        std::copy_n(driver.begin(), length, run.image.data());
        run.image.loaded_length = length;
        check_signature(run);
        resolve_header(run);
    }

    StringSink sink;
    AttributeLogScreen screen{sink};
    StringByteSource bytes;
    StreamInput input;
    TextConsole console;
    TracingMemory memory;
    MemoryDriverFiles files;
    Installer run{console, memory, files};
};

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(InterruptVectorEditor, WhileTheMemoryDriverIsActiveNoLineIsRead) {
    const std::vector<uint8_t> driver = build_sample_driver();
    auto loaded = std::make_unique<LoadedDriver>(driver, "20\nnext\n");
    place_resident(loaded->memory, ResidentCopy{0x7A, 0x2000, 0x4032, 1}, driver);
    probe_resident(loaded->run);
    ASSERT_TRUE(loaded->run.memory_driver_active);
    edit_interrupt_vector(loaded->run);
    EXPECT_EQ(loaded->run.image.vector_number(), 0x7A);
    EXPECT_STREQ(loaded->console.read_input_line(), "20");
}

TEST(ResidentProbe, KeepsItsFindingWhenTheOperatorChoosesAnotherVector) {
    const std::vector<uint8_t> driver = build_sample_driver();
    auto loaded = std::make_unique<LoadedDriver>(driver, "20\n");
    // Nothing behind the loaded vector 7A; an active copy behind vector 20.
    place_resident(loaded->memory, ResidentCopy{0x20, 0x3000, 0x4032, 1}, driver);
    probe_resident(loaded->run);
    edit_interrupt_vector(loaded->run);
    EXPECT_EQ(loaded->run.image.vector_number(), 0x20);
    EXPECT_FALSE(loaded->run.memory_driver_active);
    // The same probe through the new vector would have found the copy active.
    probe_resident(loaded->run);
    EXPECT_TRUE(loaded->run.memory_driver_active);
}

struct WriteSpan {
    uint16_t first;  // image offsets
    uint16_t end;
    const char* shown_before;  // the last line on the screen while these bytes are written
};

struct OrderCase {
    const char* name;
    uint16_t signature;
    uint16_t active_word;
    std::vector<WriteSpan> spans;
};

TEST(ResidentUpdate, AnnouncesFirstThenLooksThenCopiesInItsKindsOrder) {
    const char* found = "There is a driver in memory - attempting to modify parameters.\n";
    const OrderCase cases[] = {
        // What was copied is said once the copy's writes have landed, never before.
        {"current kind, inactive", 0x4032, 0, {{0x50, 0x63, found}, {0x63, 0x194, found}}},
        {"current kind, active", 0x4032, 1, {{0x63, 0x194, found}}},
        {"older kind, inactive", 0x6160, 0, {{0x60, 0x63, found}, {0x50, 0x60, found}}},
        {"older kind, active", 0x6160, 1, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> driver = build_sample_driver();
        auto loaded = std::make_unique<LoadedDriver>(driver, "");
        place_resident(loaded->memory, ResidentCopy{0x7A, 0x2000, c.signature, c.active_word},
                       driver);
        loaded->memory.accesses.clear();
        update_resident(loaded->run);

        std::vector<TracingMemory::Access> reads;
        std::vector<TracingMemory::Access> writes;
        for (const auto& access : loaded->memory.accesses) {
            (access.write ? writes : reads).push_back(access);
        }
        // Vector, signature, active word: each once, all after the success lines.
        ASSERT_EQ(reads.size(), 3u);
        EXPECT_EQ(reads[0].offset, 4 * 0x7A + 2);
        EXPECT_EQ(reads[1].offset, 0x104);
        EXPECT_EQ(reads[2].offset, 0x10E);
        for (const auto& read : reads) {
            EXPECT_TRUE(ends_with(read.shown, "successfully modified!\n \n") ||
                        ends_with(read.shown, found))
                << read.shown;
        }
        size_t k = 0;
        for (const WriteSpan& span : c.spans) {
            for (uint16_t i = span.first; i < span.end; ++i, ++k) {
                ASSERT_LT(k, writes.size());
                EXPECT_EQ(writes[k].segment, 0x2000);
                ASSERT_EQ(writes[k].offset, 0x100 + i) << "write " << k;
                EXPECT_TRUE(ends_with(writes[k].shown, span.shown_before)) << writes[k].shown;
            }
        }
        EXPECT_EQ(k, writes.size());
    }
}

// A run by name that changed nothing still brings a resident copy up to date, but only where a
// byte the update would copy differs: a difference just outside those bytes is no reason.
TEST(ResidentUpdate, ACopyDiffersOnlyByTheBytesAnUpdateWouldCopy) {
    struct Case {
        const char* name;
        uint16_t signature;
        uint16_t active_word;
        std::vector<std::pair<uint16_t, uint16_t>> copied;  // image offsets [first, end)
    };
    const Case cases[] = {
        {"current kind, inactive", 0x4032, 0, {{0x50, 0x194}}},
        {"current kind, active", 0x4032, 1, {{0x63, 0x194}}},
        {"older kind, inactive", 0x6160, 0, {{0x60, 0x63}, {0x50, 0x60}}},
        {"older kind, active", 0x6160, 1, {}},
    };
    const std::vector<uint8_t> driver = build_sample_driver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = std::make_unique<LoadedDriver>(driver, "");
        auto copied = [&](size_t offset) {
            return std::any_of(c.copied.begin(), c.copied.end(), [&](const auto& range) {
                return offset >= range.first && offset < range.second;
            });
        };
        // The copy holds the driver's bytes where an update copies, and other bytes elsewhere
        // (`place_resident` puts the complement of what it is given).
        std::vector<uint8_t> given = driver;
        for (size_t i = 0; i < given.size(); ++i) {
            if (copied(i)) {
                given[i] = static_cast<uint8_t>(~given[i]);
            }
        }
        place_resident(loaded->memory, ResidentCopy{0x7A, 0x2000, c.signature, c.active_word},
                       given);
        EXPECT_FALSE(resident_copy_differs(loaded->run));

        // Each edge of each range, and the cursor colours the older kind keeps.
        std::vector<size_t> probes;
        for (const auto& [first, end] : c.copied) {
            probes.insert(probes.end(), {size_t{first} - 1, first, size_t{end} - 1, end});
        }
        for (size_t k = 0; k < block_size::cursor_colors; ++k) {
            probes.push_back(loaded->run.image.cursor_colors_ptr + k);
        }
        for (const size_t offset : probes) {
            uint8_t& held =
                loaded->memory
                    .bytes()[FlatMemory::linear(0x2000, static_cast<uint16_t>(0x100 + offset))];
            held = static_cast<uint8_t>(~held);
            EXPECT_EQ(resident_copy_differs(loaded->run), copied(offset))
                << "offset 0x" << std::hex << offset;
            held = static_cast<uint8_t>(~held);
        }
    }
}

TEST(ResidentUpdate, ARangeReachingOutsideTheImageStopsAtItsEdge) {
    // The file steps refuse such a header; the update must stay inside the image regardless.
    struct Case {
        const char* name;
        uint16_t DriverImage::*pointer;
        uint16_t value;
        size_t first;  // the image offsets written, [first, end)
        size_t end;
    };
    const Case cases[] = {
        // Its 276 bytes would end at 0x1014.
        {"past the end", &DriverImage::colors_ptr, 0x0F00, 0x50, DriverImage::size},
        // Read as a signed number, as the driver does, it begins 16 bytes before the image.
        {"before the start", &DriverImage::resolution_ptr, 0xFFF0, 0, 0x194},
    };
    const std::vector<uint8_t> driver = build_sample_driver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = std::make_unique<LoadedDriver>(driver, "");
        place_resident(loaded->memory, ResidentCopy{}, driver);
        loaded->run.image.*c.pointer = c.value;
        loaded->memory.accesses.clear();
        update_resident(loaded->run);
        std::vector<uint16_t> written;
        for (const auto& access : loaded->memory.accesses) {
            if (access.write) {
                written.push_back(access.offset);
            }
        }
        ASSERT_EQ(written.size(), c.end - c.first);
        for (size_t k = 0; k < written.size(); ++k) {
            ASSERT_EQ(written[k], 0x100 + c.first + k);
        }
    }
}

}  // namespace
}  // namespace kormix
