// Whole runs against a simulated PC holding a resident copy of the driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/resident_copy.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::CopiedRange;
using testing::memory_mismatch;
using testing::place_resident;
using testing::ResidentCopy;
using testing::run_dialogue;
using testing::RunSetup;
using testing::strip_markers;

// Where the sample driver keeps its blocks in the file.
constexpr size_t vector_at = 0x40;
constexpr size_t resolution_at = 0x50;
constexpr size_t config_at = 0x60;
// One past the last colour byte: the block starts at 0x80 and takes 276 bytes, so this is 0x194.
constexpr size_t colors_end = 0x80 + 276;

const std::string driver_found =
    "\nThere is a driver in memory - attempting to modify parameters.\n";
const std::string success = "AutoCAD ADI driver was successfully modified!\n \n";
// "Updated" belongs to a resident copy of the current kind and "modified", below, to the older
// kind, so the wording shows which branch ran.
const std::string config_updated = "        Configuration data has been updated.\n";
const std::string config_modified = "        Configuration data has been modified.\n";
const std::string resolution_modified = "        Resolution data has been modified.\n";
const std::string colors_modified = "        Color and Background data have been modified.\n";
// It begins with an attribute marker, so look for it in the raw transcript and not in one that
// went through `strip_markers`.
const std::string refusal = "{0F}Memory driver active, interrupt vector cannot be changed.\n\n";

// Meant for values from 0 to 0xFF: the buffer has room for two digits and the terminator, and a
// larger number would lose its last digits.
std::string hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The length is compared first because the unsigned subtraction would wrap around for a text
// shorter than its tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The attribute in force where `text` first appears in an attribute log.
int attribute_of(const std::string& transcript, const std::string& text) {
    // The text must not have a marker inside it, or the search misses it and the result is -1.
    const size_t at = transcript.find(text);
    if (at == std::string::npos) {
        return -1;
    }
    // Walks back to the nearest marker of the form {XX} and reads XX as hexadecimal. In
    // "{0F}AutoCAD" the text is at 4, the walk stops at 0, and the result is 15. The test comes
    // before the decrement, so a text at 0 skips the loop.
    for (size_t i = at; i-- > 0;) {
        if (transcript[i] == '{' && i + 3 < transcript.size() && transcript[i + 3] == '}') {
            return std::stoi(transcript.substr(i + 1, 2), nullptr, 16);
        }
    }
    // No marker stands before the text, so the attribute is still the initial 7.
    return 7;
}

std::vector<uint8_t> sample_with(uint16_t signature, uint8_t vector = 0x7A) {
    DriverSettings settings;
    settings.signature = signature;
    settings.vector_number = vector;
    return build_driver(settings);
}

// --- The vector question -------------------------------------------------------------------

struct VectorAnswer {
    const char* answer;
    int stored;  // the vector number saved, or -1 where the answer ends the run
};

TEST(InterruptVectorEditor, ReadsOneOrTwoHexadecimalDigitsOrEndsTheRun) {
    // An empty answer keeps 7A, and digits after the second are ignored, so "1F0" stores 1F. An
    // answer whose first character is no hexadecimal digit, a space and a minus sign included,
    // ends the run.
    const VectorAnswer cases[] = {
        {"", 0x7A},  {"0", 0x00}, {"ff", 0xFF}, {"1F0", 0x1F},
        {"7", 0x07}, {"x", -1},   {" 7A", -1},  {"-1", -1},
    };
    for (const VectorAnswer& c : cases) {
        SCOPED_TRACE(std::string("answer '") + c.answer + "'");
        // An inactive resident copy, so a stop can be seen to leave it alone.
        FlatMemory memory;
        RunSetup setup;
        setup.driver = build_sample_driver();
        place_resident(memory, ResidentCopy{}, setup.driver);
        // Taken after the copy is placed and before the run, so that a later difference can only
        // come from the run.
        const FlatMemory before = memory;
        setup.memory = &memory;
        // An earlier question takes the first, empty line; the answer under test is the second.
        setup.answers = std::string("\n") + c.answer + "\n";
        const auto result = run_dialogue(setup);
        const std::string shown = strip_markers(result.transcript);
        if (c.stored < 0) {
            EXPECT_EQ(result.status, 1);
            EXPECT_TRUE(ends_with(shown,
                                  "Input desired interrupt vector no [7A]:\n"
                                  "Cannot interpet input for New Vector, please retry.\n"))
                << shown;
            // A refused answer must leave both sides alone: the file keeps its old bytes, and the
            // empty list of ranges allows no change in memory.
            EXPECT_EQ(result.file, setup.driver);
            EXPECT_EQ(memory_mismatch(before, memory, 0x2000, {}, result.file), "");
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_NE(shown.find("Input desired interrupt vector no [7A]:\n"), std::string::npos);
            std::vector<uint8_t> expected = setup.driver;
            // One byte is all that may differ in the saved file.
            expected[vector_at] = static_cast<uint8_t>(c.stored);
            EXPECT_EQ(result.file, expected);
        }
    }
}

// --- The probe -----------------------------------------------------------------------------

struct ProbeCase {
    const char* name;
    uint16_t file_signature;
    uint8_t vector;
    uint16_t resident_signature;
    uint16_t active_word;
    bool active;
};

TEST(ResidentProbe, OnlyAnActiveResidentCopyOfTheCurrentKindRefusesTheVectorQuestion) {
    // The probe goes by the resident signature, whatever the file's own is, and takes any nonzero
    // active word as active. Vector FF is the edge of the interrupt table: its segment word lies
    // at 4 * 0xFF + 2 = 0x3FE, the last word of the 1024 bytes.
    const ProbeCase cases[] = {
        {"current kind, active", 0x4032, 0x7A, 0x4032, 1, true},
        {"active word with only its high byte set", 0x4032, 0x7A, 0x4032, 0x0100, true},
        {"current kind, inactive", 0x4032, 0x7A, 0x4032, 0, false},
        {"older kind is never active", 0x4032, 0x7A, 0x6160, 0xFFFF, false},
        {"byte-swapped signature", 0x4032, 0x7A, 0x3240, 1, false},
        {"no resident copy", 0x4032, 0x7A, 0x0000, 1, false},
        {"file of the older kind, resident of the current", 0x6160, 0x0B, 0x4032, 1, true},
        {"last vector", 0x4032, 0xFF, 0x4032, 2, true},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlatMemory memory;
        RunSetup setup;
        setup.driver = sample_with(c.file_signature, c.vector);
        place_resident(memory, ResidentCopy{c.vector, 0x2000, c.resident_signature, c.active_word},
                       setup.driver);
        setup.memory = &memory;
        // The only line goes to the earlier question. Where the vector question is asked it meets
        // the end of the input, and the run must still end with 0.
        setup.answers = "\n";
        const auto result = run_dialogue(setup);
        EXPECT_EQ(result.status, 0);
        const std::string shown = strip_markers(result.transcript);
        const std::string number = hex2(c.vector);
        if (c.active) {
            // The raw transcript is searched here because `refusal` contains a marker; the other
            // checks use the plain text.
            EXPECT_NE(result.transcript.find("Current Interrupt Vector is: " + number + " \n \n" +
                                             refusal),
                      std::string::npos)
                << result.transcript;
            EXPECT_EQ(shown.find("Input desired interrupt vector"), std::string::npos);
        } else {
            EXPECT_NE(shown.find("Input desired interrupt vector no [" + number + "]:\n"),
                      std::string::npos)
                << shown;
            EXPECT_EQ(shown.find("Memory driver active"), std::string::npos);
        }
    }
}

// --- The update ----------------------------------------------------------------------------

struct UpdateCase {
    const char* name;
    uint16_t file_signature;
    ResidentCopy resident;
    const char* vector_answer;
    // Half-open ranges of file offsets, in which memory must hold the saved file's bytes after the
    // run; elsewhere it must be unchanged.
    std::vector<CopiedRange> copied;
    bool found;
    std::string messages;  // after the "There is a driver in memory" line
    // Null leaves the settings as they are built.
    void (*adjust)(DriverSettings&) = nullptr;
};

// The resolution record after the configuration block, so the first range of the current kind
// holds nothing.
void resolution_after_config(DriverSettings& s) {
    // The first range runs from the resolution record to the third configuration byte's end. Here
    // that is 0x60 to 0x53, which is empty, so copying starts at 0x53. Pointers are file offsets
    // plus 0x100.
    s.config_pointer = 0x0150;         // file offset 0x50
    s.cursor_colors_pointer = 0x0154;  // 0x54
    s.resolution_pointer = 0x0160;     // 0x60, up to 0x6F
}

const ResidentCopy inactive_current{0x7A, 0x2000, 0x4032, 0};
const ResidentCopy active_current{0x7A, 0x2000, 0x4032, 0x0001};
const ResidentCopy inactive_older{0x7A, 0x2000, 0x6160, 0};
const ResidentCopy active_older{0x7A, 0x2000, 0x6160, 0x8000};

std::vector<UpdateCase> update_cases() {
    // The colour message appears wherever a copy is found, even where no colour bytes are copied,
    // so `messages` cannot stand in for `copied`. In the cases that answer "20", the probe looks
    // behind vector 7A and the update behind vector 20, so the two can meet different copies.
    return {
        {"current kind, inactive: both ranges",
         0x4032,
         inactive_current,
         "",
         {{resolution_at, config_at + 3}, {config_at + 3, colors_end}},
         true,
         config_updated + resolution_modified + colors_modified},
        {"current kind, active: only the colours",
         0x4032,
         active_current,
         "",
         {{config_at + 3, colors_end}},
         true,
         colors_modified},
        {"older kind, inactive: configuration, then 16 resolution bytes",
         0x4032,
         inactive_older,
         "",
         {{config_at, config_at + 3}, {resolution_at, resolution_at + 16}},
         true,
         config_modified + resolution_modified + colors_modified},
        {"older kind, active: nothing copied", 0x4032, active_older, "", {}, true, colors_modified},
        {"resident kind decides, not the file's",
         0x6160,
         inactive_current,
         "",
         {{resolution_at, config_at + 3}, {config_at + 3, colors_end}},
         true,
         config_updated + resolution_modified + colors_modified},
        {"no resident copy", 0x4032, ResidentCopy{0x7A, 0x2000, 0x1234, 0}, "", {}, false, ""},
        {"vector moved away from the resident copy", 0x4032, inactive_current, "20", {}, false, ""},
        {"vector moved to the resident copy",
         0x4032,
         ResidentCopy{0x20, 0x3000, 0x4032, 0},
         "20",
         {{resolution_at, config_at + 3}, {config_at + 3, colors_end}},
         true,
         config_updated + resolution_modified + colors_modified},
        {"vector moved to an active copy the probe did not see",
         0x4032,
         ResidentCopy{0x20, 0x3000, 0x4032, 7},
         "20",
         {{config_at + 3, colors_end}},
         true,
         colors_modified},
        {"resolution record after the configuration block",
         0x4032,
         inactive_current,
         "",
         {{0x53, colors_end}},
         true,
         config_updated + resolution_modified + colors_modified,
         resolution_after_config},
    };
}

TEST(ResidentUpdate, CopiesByTheResidentKindThroughTheVectorAsItStandsAtTheEnd) {
    for (const UpdateCase& c : update_cases()) {
        SCOPED_TRACE(c.name);
        DriverSettings settings;
        settings.signature = c.file_signature;
        if (c.adjust) {
            c.adjust(settings);
        }
        FlatMemory memory;
        RunSetup setup;
        setup.driver = build_driver(settings);
        place_resident(memory, c.resident, setup.driver);
        const FlatMemory before = memory;
        setup.memory = &memory;
        setup.answers = std::string("\n") + c.vector_answer + "\n";
        const auto result = run_dialogue(setup);
        // A failure here ends the whole test, and the cases after this one do not run.
        ASSERT_EQ(result.status, 0) << result.transcript;

        // Without a resident copy the transcript must stop at the success lines, so the tail also
        // proves that no update message follows.
        const std::string tail = success + (c.found ? driver_found + c.messages : "");
        const std::string shown = strip_markers(result.transcript);
        EXPECT_TRUE(ends_with(shown, tail)) << shown;
        EXPECT_EQ(attribute_of(result.transcript, "AutoCAD ADI driver was successfully"), 15);
        if (c.found) {
            EXPECT_EQ(attribute_of(result.transcript, "There is a driver"), 7);
        }
        // Compared with the saved file and not with `setup.driver`, because the run may have
        // changed the vector number in it.
        EXPECT_EQ(memory_mismatch(before, memory, c.resident.segment, c.copied, result.file), "");
    }
}

// The resident driver goes idle between the probe and the update.
class DriverGoesIdle : public FlatMemory {
public:
    uint16_t read_far_word(uint16_t segment, uint16_t offset) override {
        const uint16_t word = FlatMemory::read_far_word(segment, offset);
        // The offset is tested first, so only reads of the active word are counted. The first one
        // yields 1 whatever memory holds; later ones yield the 0 that was placed.
        if (offset == 0x10E && active_reads_++ == 0) {
            return 1;
        }
        return word;
    }

private:
    int active_reads_ = 0;
};

TEST(ResidentUpdate, ReadsTheActiveWordAgainInsteadOfTrustingTheProbe) {
    DriverGoesIdle memory;
    RunSetup setup;
    setup.driver = build_sample_driver();
    place_resident(memory, inactive_current, setup.driver);
    // Copies only the `FlatMemory` part, which is all the comparison needs; the read count stays
    // behind.
    const FlatMemory before = memory;
    setup.memory = &memory;
    setup.answers = "\n";
    const auto result = run_dialogue(setup);
    ASSERT_EQ(result.status, 0);
    // The refusal proves that the probe saw the driver active. The tail and the two copied ranges
    // below prove that the update saw it idle, since an active copy would have received the
    // colours alone.
    EXPECT_NE(result.transcript.find(refusal), std::string::npos);
    EXPECT_TRUE(ends_with(strip_markers(result.transcript),
                          driver_found + config_updated + resolution_modified + colors_modified));
    EXPECT_EQ(
        memory_mismatch(before, memory, 0x2000,
                        {{resolution_at, config_at + 3}, {config_at + 3, colors_end}}, result.file),
        "");
}

}  // namespace
}  // namespace kormix
