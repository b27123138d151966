#include "console/color_terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/text_console.h"

namespace kormix {
namespace {

struct AttributeCase {
    uint8_t attribute;
    const char* sequence;
};

// PC colour order is blue-green-red, ANSI red-green-blue, so the odd-looking codes are the point.
const std::vector<AttributeCase> attribute_cases = {
    {0x07, "\x1b[0;37;40m"},    // light grey: ordinary text
    {0x09, "\x1b[0;94;40m"},    // light blue: banner and headings
    {0x0F, "\x1b[0;97;40m"},    // bright white: warnings and success
    {0x00, "\x1b[0;30;40m"},    // black
    {0x01, "\x1b[0;34;40m"},    // blue
    {0x02, "\x1b[0;32;40m"},    // green
    {0x03, "\x1b[0;36;40m"},    // cyan
    {0x04, "\x1b[0;31;40m"},    // red
    {0x05, "\x1b[0;35;40m"},    // magenta
    {0x06, "\x1b[0;33;40m"},    // brown
    {0x08, "\x1b[0;90;40m"},    // dark grey
    {0x0C, "\x1b[0;91;40m"},    // light red
    {0x0E, "\x1b[0;93;40m"},    // yellow
    {0x1F, "\x1b[0;97;44m"},    // white on blue
    {0x4E, "\x1b[0;93;41m"},    // yellow on red
    {0x30, "\x1b[0;30;46m"},    // black on cyan
    {0x60, "\x1b[0;30;43m"},    // black on brown
    {0x70, "\x1b[0;30;47m"},    // black on light grey
    {0x8C, "\x1b[0;91;40;5m"},  // blinking light red
    {0xFF, "\x1b[0;97;47;5m"},  // everything set
};

TEST(ColorTerminalScreen, EachAttributeSelectsItsPcColors) {
    for (const AttributeCase& c : attribute_cases) {
        StringSink sink;
        {
            ColorTerminalScreen screen(sink);
            screen.write_run("x", 1, c.attribute);
        }
        EXPECT_EQ(sink.text(), std::string(c.sequence) + "x" + sgr_reset)
            << "attribute " << int(c.attribute);
    }
}

// A console on the colour screen, with answers from a string.
struct ColorConsole {
    explicit ColorConsole(std::string answers = "")
        : source(std::move(answers)), input(source), screen(sink), console(screen, input) {}

    StringSink sink;
    StringByteSource source;
    StreamInput input;
    ColorTerminalScreen screen;
    TextConsole console;
};

TEST(ColorTerminalScreen, SendsASequenceOnlyWhenTheAttributeChanges) {
    ColorConsole c;
    c.console.write_text("ab\n");
    c.console.write_text("cd\r");
    c.console.set_text_attribute(9);
    c.console.write_text("ef");
    c.console.set_text_attribute(9);
    c.console.write_text("gh\n");
    c.console.set_text_attribute(0x109);  // still 9 once cut to a byte
    c.console.write_text("ij");
    c.console.set_text_attribute(7);
    c.console.write_text("\n\nkl");
    EXPECT_EQ(c.sink.text(),
              "\x1b[0;37;40m"
              "ab\ncd\r"
              "\x1b[0;94;40m"
              "efgh\nij\n\n"
              "\x1b[0;37;40m"
              "kl");
}

TEST(ColorTerminalScreen, GivesTheTerminalItsColorsBeforeEachInputAndAtTheEnd) {
    ColorConsole c("TARNWICK\n");
    c.console.print_message("Name [%s]:", "X");
    c.console.read_input_line();
    c.console.print_message("\n");  // moving on needs no colour
    c.console.read_input_line();    // nothing in force, so nothing to reset
    c.console.set_text_attribute(15);
    c.console.print_message("Done");
    c.console.wait_for_key();
    c.console.print_message(" ");
    c.screen.restore_colors();
    c.screen.restore_colors();
    EXPECT_EQ(c.sink.text(),
              "\x1b[0;37;40mName [X]:\x1b[0m"
              "\n"
              "\x1b[0;97;40mDone\x1b[0m"
              "\x1b[0;97;40m \x1b[0m");
}

// Records what had been pushed out to the terminal whenever the input is about to block.
class FlushedSink : public TextSink {
public:
    void write(const char* data, size_t length) override { pending_.append(data, length); }
    void flush() override {
        flushed_ += pending_;
        pending_.clear();
    }
    const std::string& flushed() const { return flushed_; }

private:
    std::string pending_;
    std::string flushed_;
};

class SnapshotSource : public ByteSource {
public:
    explicit SnapshotSource(const FlushedSink& sink) : sink_(sink) {}
    size_t read(uint8_t*, size_t) override {
        snapshots.push_back(sink_.flushed());
        return 0;
    }
    std::vector<std::string> snapshots;

private:
    const FlushedSink& sink_;
};

TEST(ColorTerminalScreen, TheResetIsOnTheTerminalBeforeInputBlocks) {
    FlushedSink sink;
    SnapshotSource source(sink);
    StreamInput input(source);
    ColorTerminalScreen screen(sink);
    TextConsole console(screen, input);
    console.set_text_attribute(9);
    console.write_text("Prompt:");
    console.read_input_line();
    ASSERT_EQ(source.snapshots.size(), 1u);
    EXPECT_EQ(source.snapshots[0], "\x1b[0;94;40mPrompt:\x1b[0m");
}

}  // namespace
}  // namespace kormix
