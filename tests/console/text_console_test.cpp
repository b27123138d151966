#include "console/text_console.h"

#include <gtest/gtest.h>

#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_mode_screen.h"

namespace kormix {
namespace {

// A console over the text-mode model, with the given input.
struct ModelConsole {
    explicit ModelConsole(std::string input = "") : bytes(std::move(input)), in(bytes) {}
    TextModeScreen screen;
    StringByteSource bytes;
    StreamInput in;
    TextConsole console{screen, in};
};

TEST(TextConsole, WritesInTheAttributeAndBreaksLines) {
    ModelConsole m;
    m.console.set_text_attribute(9);
    m.console.write_text("ab\n");
    EXPECT_EQ(m.screen.cell(0, 0).character, 'a');
    EXPECT_EQ(m.screen.cell(0, 0).attribute, 9);
    EXPECT_EQ(m.screen.cell(0, 1).attribute, 9);
    EXPECT_EQ(m.screen.cell(0, 2).attribute, 7);  // untouched cell
    EXPECT_EQ(m.screen.cursor_row(), 1);
    EXPECT_EQ(m.screen.cursor_column(), 0);
    EXPECT_EQ(m.console.text_attribute(), 9);
}

TEST(TextConsole, KeepsTheLowEightBitsOfAnAttribute) {
    ModelConsole m;
    m.console.set_text_attribute(0x10F);
    EXPECT_EQ(m.console.text_attribute(), 15);
}

TEST(TextConsole, CarriageReturnLetsTheNextTextOverwriteTheRow) {
    ModelConsole m;
    m.console.write_text("Press any key to continue...");
    m.console.print_message("\r%31s", "");
    EXPECT_EQ(m.screen.cursor_row(), 0);
    EXPECT_EQ(m.screen.cursor_column(), 31);
    EXPECT_EQ(m.screen.row_text(0), std::string(80, ' '));  // the 28-character prompt is gone
}

TEST(TextConsole, OrdinaryCharactersNeitherWrapNorScroll) {
    ModelConsole m;
    m.console.write_text(std::string(85, 'x').c_str());
    EXPECT_EQ(m.screen.cursor_row(), 0);
    EXPECT_EQ(m.screen.cursor_column(), 85);
    EXPECT_EQ(m.screen.row_text(1), std::string(80, ' '));
}

TEST(TextConsole, LineBreakOnTheLastRowScrollsUp) {
    ModelConsole m;
    for (int i = 0; i < 25; ++i) {
        m.console.print_message("row %d\n", i);
    }
    // 25 line breaks from row 0: the first row scrolled away, the last row is new and blank.
    EXPECT_EQ(m.screen.cursor_row(), 24);
    EXPECT_EQ(m.screen.row_text(0).substr(0, 6), "row 1 ");
    EXPECT_EQ(m.screen.row_text(23).substr(0, 6), "row 24");
    EXPECT_EQ(m.screen.row_text(24), std::string(80, ' '));
}

TEST(TextConsole, PrintMessageIsNeverCut) {
    StringSink sink;
    PlainStreamScreen screen(sink);
    StringByteSource bytes("");
    StreamInput in(bytes);
    TextConsole console(screen, in);
    const std::string name(300, 'N');
    console.print_message("File %s does not exist!\n", name.c_str());
    EXPECT_EQ(sink.text(), "File " + name + " does not exist!\n");
}

// The buffer starts at a screen row's 80 bytes and grows to fit: a message of 79 characters fits
// it with its NUL, one of 80 is the first that does not, and the grown buffer must take the next
// size too.
TEST(TextConsole, MessagesAroundTheBufferSizeArriveWhole) {
    StringSink sink;
    PlainStreamScreen screen(sink);
    StringByteSource bytes("");
    StreamInput in(bytes);
    TextConsole console(screen, in);
    std::string expected;
    for (const size_t length : {79, 80, 81, 82, 200, 201}) {
        const std::string text(length, static_cast<char>('a' + length % 26));
        console.print_message("%s", text.c_str());
        expected += text;
        ASSERT_EQ(sink.text(), expected) << length << " characters";
    }
}

TEST(StreamScreens, PlainStreamAndAttributeLog) {
    StringSink plain_sink;
    StringSink log_sink;
    PlainStreamScreen plain(plain_sink);
    AttributeLogScreen log(log_sink);
    for (Screen* screen : {static_cast<Screen*>(&plain), static_cast<Screen*>(&log)}) {
        StringByteSource bytes("");
        StreamInput in(bytes);
        TextConsole console(*screen, in);
        console.write_text("ab");
        console.set_text_attribute(9);
        console.write_text("\ncd\r");
        console.set_text_attribute(9);
        console.write_text("e");
        console.set_text_attribute(7);
        console.write_text("\n\nf");
        // An answer given from elsewhere stands as typing shows it, in the typing's colour.
        console.set_text_attribute(9);
        console.write_text(":");
        console.show_given_answer("D.COM");
    }
    EXPECT_EQ(plain_sink.text(), "ab\ncd\re\n\nf:D.COM\n");
    // A marker only where the attribute of the next ordinary character changes.
    EXPECT_EQ(log_sink.text(), "{07}ab\n{09}cd\re\n\n{07}f{09}:{07}D.COM\n");
}

// Input lines: what each input gives on successive reads.
struct LineCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class InputLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputLines, ReadsLinesByTheRules) {
    const LineCase& c = GetParam();
    ModelConsole m(c.input);
    for (const std::string& expected : c.lines) {
        EXPECT_EQ(std::string(m.console.read_input_line()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputLines,
    ::testing::Values(LineCase{"plain", "one\ntwo\n", {"one", "two", "", ""}},
                      LineCase{"empty_line", "\nx\n", {"", "x"}},
                      LineCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                      LineCase{"lone_cr_is_a_character", "a\rb\n\r", {"a\rb", "\r", ""}},
                      LineCase{"last_line_without_break", "abc", {"abc", "", ""}},
                      LineCase{
                          "nul_ends_the_text", std::string("ab\0cd\nnext\n", 11), {"ab", "next"}},
                      LineCase{"long_line_keeps_79",
                               std::string(200, 'z') + "\nafter\n",
                               {std::string(79, 'z'), "after"}},
                      LineCase{"cr_as_80th_character_before_break",
                               std::string(79, 'k') + "\r\nnext\n",
                               {std::string(79, 'k'), "next"}},
                      LineCase{"high_bytes_kept", "\xC3\xA9\xFF\n", {"\xC3\xA9\xFF"}},
                      LineCase{"nothing", "", {"", ""}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A line read into no room at all is taken from the input and stores nothing, not even its end;
// room for one byte holds the end alone.
TEST(StreamInputLines, ALineReadIntoTooLittleRoomIsSkippedWhole) {
    StringByteSource bytes("abc\nde\nnext\n");
    StreamInput input(bytes);
    char buffer[8] = "xyz";
    input.read_line(buffer, 0);
    EXPECT_STREQ(buffer, "xyz");
    input.read_line(buffer, 1);
    EXPECT_STREQ(buffer, "");
    input.read_line(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "next");
}

TEST(TextConsole, ThePcScreenShowsTheTypedAnswerAndItsEnter) {
    ModelConsole m("mydrv\n");
    m.console.set_text_attribute(9);
    m.console.write_text("Name:");
    m.console.read_input_line();
    m.console.write_text("next");
    EXPECT_EQ(m.screen.row_text(0).substr(0, 10), "Name:mydrv");
    EXPECT_EQ(m.screen.cell(0, 5).attribute, 7);  // the echo keeps the cell's own colour
    EXPECT_EQ(m.screen.row_text(1).substr(0, 4), "next");
}

// An answer that runs past the row's end goes on at the start of the next row, as teletype output
// does; one that just fills the row leaves no empty row behind it.
TEST(TextConsole, ATypedAnswerWrapsWhereTheRowEnds) {
    struct Case {
        const char* name;
        std::string answer;
        std::string second_row;  // its first 8 columns, after the echo and the word "next"
    };
    const Case cases[] = {
        {"fills the row", std::string(75, 'a'), "next    "},
        {"two past the row", std::string(75, 'a') + "bc", "bc      "},
    };
    for (const Case& c : cases) {
        ModelConsole m(c.answer + "\n");
        m.console.write_text("Name:");
        m.console.read_input_line();
        m.console.write_text("next");
        EXPECT_EQ(m.screen.row_text(0), "Name:" + std::string(75, 'a')) << c.name;
        EXPECT_EQ(m.screen.row_text(1).substr(0, 8), c.second_row) << c.name;
    }
}

// A carriage return in a typed answer takes the echo back to the row's start, as the PC's
// screen does, so what follows it is written over the question.
TEST(TextConsole, AReturnInATypedAnswerGoesBackToTheRowsStart) {
    ModelConsole m("ab\rc\n");
    m.console.write_text("Name:");
    m.console.read_input_line();
    EXPECT_EQ(m.screen.row_text(0).substr(0, 8), "came:ab ");
}

// An answer given on the command line is shown after its question as typed, blanks and all;
// only the control characters, which would move the cursor, stand as question marks.
TEST(TextConsole, AGivenAnswerShowsItsBlanksAndMasksControlCharacters) {
    struct Case {
        std::string answer;
        std::string shown;
    };
    const Case cases[] = {
        {" mydrv", " mydrv"},
        {"my drv ", "my drv "},
        {"a\tb\x1f\x7f", "a?b??"},
        {"!~\x80", "!~\x80"},
    };
    for (const Case& c : cases) {
        ModelConsole m;
        m.console.write_text("Name:");
        m.console.show_given_answer(c.answer);
        EXPECT_EQ(m.screen.row_text(0).substr(0, 5 + c.shown.size()), "Name:" + c.shown)
            << c.answer;
    }
}

TEST(InputKeys, KeyWaitTakesOneByteOfTheSameStream) {
    ModelConsole m("kline\n");
    m.console.wait_for_key();
    EXPECT_STREQ(m.console.read_input_line(), "line");
    m.console.wait_for_key();  // at the end of input it returns at once
    EXPECT_STREQ(m.console.read_input_line(), "");
}

// Output must be on the screen before the installer blocks for an answer.
class CountingSink : public TextSink {
public:
    void write(const char* data, size_t length) override { pending.append(data, length); }
    void flush() override {
        flushed += pending;
        pending.clear();
    }
    std::string pending;
    std::string flushed;
};

class ChunkSource : public ByteSource {
public:
    explicit ChunkSource(CountingSink& sink) : sink_(sink) {}
    size_t read(uint8_t* buffer, size_t) override {
        seen_at_read.push_back(sink_.flushed);
        if (reads_++ > 0) {
            return 0;
        }
        buffer[0] = 'y';
        buffer[1] = '\n';
        return 2;
    }
    std::vector<std::string> seen_at_read;

private:
    CountingSink& sink_;
    int reads_ = 0;
};

TEST(InputKeys, PromptIsFlushedBeforeInputBlocks) {
    CountingSink sink;
    PlainStreamScreen screen(sink);
    ChunkSource source(sink);
    StreamInput in(source);
    TextConsole console(screen, in);
    console.write_text("Question? ");
    console.read_input_line();
    console.write_text("Next? ");
    console.read_input_line();
    ASSERT_EQ(source.seen_at_read.size(), 2u);
    EXPECT_EQ(source.seen_at_read[0], "Question? ");
    EXPECT_EQ(source.seen_at_read[1], "Question? Next? ");
}

}  // namespace
}  // namespace kormix
