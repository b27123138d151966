// Answers no operator means to type: control bytes, bytes above 127, blanks, input cut off in a
// line, and lines of megabytes. The run must read them by the input rules and end normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"
#include "support/run_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORMIX_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORMIX_HEAP_FROM_SANITIZER 1
#endif

#ifdef KORMIX_HEAP_FROM_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kormix {
namespace {

using testing::run_dialogue;
using testing::RunSetup;
using testing::strip_markers;
using testing::success_line;

// Bytes of heap in use now (the sanitizer's allocator replaces malloc's own books).
size_t heap_in_use() {
#ifdef KORMIX_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

struct HostileName {
    const char* name;
    std::string answers;
    std::string file_name;  // the driver file that exists
    int status;
    std::string ending;  // how the plain transcript ends, for a stop
};

void PrintTo(const HostileName& c, std::ostream* out) {
    *out << c.name;
}

const std::string three_mib(3u << 20, 'A');

const std::vector<HostileName> hostile_names = {
    {"NulEndsTheName", std::string("TARNWICK.COM\0.BAK\n", 18), "TARNWICK.COM", 0, ""},
    {"NulFirstLeavesTheAnswerEmpty", std::string("\0NOSUCH\n", 8), "TARNWICK.COM", 0, ""},
    {"BytesAbove127AreKept", "\xC4RIVER\n", "\xC4RIVER.COM", 0, ""},
    {"BytesAbove127HaveNoLetterCase", "\xE4river\n", "\xC4RIVER.COM", 1,
     "\nFile \xE4river.COM does not exist!\n"
     "Please re-run this program with a different driver name.\n"},
    {"CarriageReturnBeforeTheLineBreakIsDropped", "TARNWICK.COM\r\n", "TARNWICK.COM", 0, ""},
    {"CarriageReturnAloneIsPartOfTheName", "\rTARNWICK.COM\n", "TARNWICK.COM", 1,
     "\nFile \rTARNWICK.COM.COM does not exist!\n"
     "Please re-run this program with a different driver name.\n"},
    {"LineOfBlanksIsNoName", "     \n", "TARNWICK.COM", 1,
     "\nFile      .COM does not exist!\n"
     "Please re-run this program with a different driver name.\n"},
    {"InputEndingInTheNameIsTheName", "TARNWICK.COM", "TARNWICK.COM", 0, ""},
    {"LongLineKeepsItsFirst79Characters", three_mib + "\n", "TARNWICK.COM", 1,
     "\nFile " + std::string(79, 'A') +
         ".COM does not exist!\n"
         "Please re-run this program with a different driver name.\n"},
    {"LongLineOfTrailingBlanksOpensTheName", "TARNWICK.COM" + std::string(3u << 20, ' ') + "\n",
     "TARNWICK.COM", 0, ""},
};

class HostileNameAnswer : public ::testing::TestWithParam<HostileName> {};

TEST_P(HostileNameAnswer, IsReadByTheInputRules) {
    const HostileName& c = GetParam();
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = c.answers;
    setup.file_name = c.file_name;
    const auto result = run_dialogue(setup);
    const std::string plain = strip_markers(result.transcript);

    EXPECT_EQ(result.status, c.status);
    // Every later answer is the end of input, so nothing in the file changes.
    EXPECT_EQ(result.file, setup.driver);
    if (c.status == 0) {
        EXPECT_NE(plain.find(success_line), std::string::npos);
    } else {
        ASSERT_GE(plain.size(), c.ending.size());
        EXPECT_EQ(plain.substr(plain.size() - c.ending.size()), c.ending);
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheNamePrompt, HostileNameAnswer, ::testing::ValuesIn(hostile_names),
                         [](const ::testing::TestParamInfo<HostileName>& info) {
                             return std::string(info.param.name);
                         });

struct HostileColor {
    const char* name;
    std::string line;
    int rejections;  // how often the prompt rejects it and asks again
};

void PrintTo(const HostileColor& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<HostileColor> hostile_colors = {
    {"BytesAbove127", "\x80\xff", 1},
    {"LineOfBlanks", "      ", 1},
    {"Tab", "\t", 1},
    {"CarriageReturnAlone", "\r\r", 1},  // the last one goes with the line break
    {"SignAlone", "-", 1},
    {"NulFirstIsAnEmptyAnswer",
     std::string("\0"
                 "5",
                 2),
     0},
    {"CarriageReturnLineBreakIsAnEmptyAnswer", "\r", 0},
};

class HostileColorAnswer : public ::testing::TestWithParam<HostileColor> {};

// Three times the line at the first screen colour, then the end of input: the prompt asks again
// after each unreadable answer, and the end of input keeps every value.
TEST_P(HostileColorAnswer, IsAskedAgainOrKeepsTheValue) {
    const HostileColor& c = GetParam();
    RunSetup setup;
    setup.driver = build_sample_driver();
    // Name, vector, two menus, colour model, command prompt lines, then the screen colours.
    setup.answers = std::string(6, '\n') + "y\n";
    for (int i = 0; i < 3; ++i) {
        setup.answers += c.line + "\n";
    }
    const auto result = run_dialogue(setup);
    const std::string plain = strip_markers(result.transcript);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.file, setup.driver);
    int rejections = 0;
    for (size_t at = plain.find("Invalid data, please retry!"); at != std::string::npos;
         at = plain.find("Invalid data, please retry!", at + 1)) {
        ++rejections;
    }
    EXPECT_EQ(rejections, 3 * c.rejections);
    EXPECT_NE(plain.find(success_line), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AtAColorPrompt, HostileColorAnswer, ::testing::ValuesIn(hostile_colors),
                         [](const ::testing::TestParamInfo<HostileColor>& info) {
                             return std::string(info.param.name);
                         });

// A first line of `head` and `length` filler bytes, then `tail`, made up as it is read, so that
// only the reader under test could hold it all. Notes the heap in use at every read.
class MadeUpLines : public ByteSource {
public:
    MadeUpLines(std::string head, size_t length, char filler, std::string tail)
        : head_(std::move(head)), length_(length), filler_(filler), tail_(std::move(tail)) {}

    size_t read(uint8_t* buffer, size_t capacity) override {
        peak_heap_ = std::max(peak_heap_, heap_in_use());
        const size_t total = head_.size() + length_ + tail_.size();
        size_t count = 0;
        for (; count < capacity && position_ < total; ++count, ++position_) {
            if (position_ < head_.size()) {
                buffer[count] = static_cast<uint8_t>(head_[position_]);
            } else if (position_ < head_.size() + length_) {
                buffer[count] = static_cast<uint8_t>(filler_);
            } else {
                buffer[count] = static_cast<uint8_t>(tail_[position_ - head_.size() - length_]);
            }
        }
        return count;
    }

    bool drained() const { return position_ == head_.size() + length_ + tail_.size(); }
    size_t peak_heap() const { return peak_heap_; }

private:
    std::string head_;
    size_t length_;
    char filler_;
    std::string tail_;
    size_t position_ = 0;
    size_t peak_heap_ = 0;
};

constexpr size_t eight_mib = 8u << 20;
// Far below the line's length: the reader keeps one fixed buffer, whatever it is given.
constexpr size_t heap_allowance = 256u << 10;

TEST(LongInputLine, IsReadToItsEndInBoundedMemory) {
    MadeUpLines source("", eight_mib, 'x', "\nsecond\n");
    StreamInput input(source);
    const size_t heap_before = heap_in_use();
    char line[80];

    input.read_line(line, sizeof line);
    EXPECT_EQ(std::string(line), std::string(79, 'x'));
    input.read_line(line, sizeof line);
    EXPECT_EQ(std::string(line), "second");
    input.read_line(line, sizeof line);
    EXPECT_EQ(std::string(line), "");

    EXPECT_TRUE(source.drained());
    EXPECT_LT(source.peak_heap(), heap_before + heap_allowance);
}

TEST(LongInputLine, AtTheNamePromptLeavesAWholeRunInBoundedMemory) {
    const std::vector<uint8_t> driver = build_sample_driver();
    MemoryDriverFiles files;
    files.add_file("TARNWICK.COM", driver);
    StringSink sink;
    PlainStreamScreen screen(sink);
    MadeUpLines source("TARNWICK.COM", eight_mib, ' ', "\n");
    StreamInput input(source);
    TextConsole console(screen, input);
    NoResidentMemory memory;
    Installer run(console, memory, files);
    const size_t heap_before = heap_in_use();

    EXPECT_EQ(run_installation(run), exit_completed);
    EXPECT_TRUE(source.drained());
    EXPECT_LT(source.peak_heap(), heap_before + heap_allowance);
    EXPECT_EQ(files.contents("TARNWICK.COM"), driver);
    EXPECT_NE(sink.text().find(success_line), std::string::npos);
}

}  // namespace
}  // namespace kormix
