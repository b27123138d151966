/*
 * Checks the order in which text and colour switches reach a console that is coloured by calls and
 * not by escape sequences. One recording object serves as both text sink and colour switch, so its
 * single log shows whether text was flushed before the colour changed. A table-driven test then
 * covers CrLfSink, which turns line feeds into CR LF pairs.
 */
#include "console/console_attribute_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/text_console.h"

namespace kormix {
namespace {

// One log of text and colour switches in the order the console would see them: text counts
// only once it has been pushed out, as a console shows it.
struct ConsoleLog : TextSink, ConsoleColors {
    void write(const char* data, size_t length) override { pending.append(data, length); }
    // Text enters the log only here, so a missing flush before a switch shows up as text behind
    // the wrong marker.
    void flush() override {
        log += pending;
        pending.clear();
    }
    void set(uint8_t attribute) override {
        // A marker such as <8C> takes four characters and a NUL, so eight bytes are enough.
        char marker[8];
        std::snprintf(marker, sizeof marker, "<%02X>", attribute);
        log += marker;
    }
    void restore() override { log += "<own>"; }

    std::string log;
    std::string pending;
};

TEST(ConsoleAttributeScreen, EachRunIsOutBeforeTheColourChanges) {
    ConsoleLog console;
    {
        ConsoleAttributeScreen screen(console, console);
        screen.write_run("ab", 2, 0x09);
        screen.write_run("cd", 2, 0x09);
        screen.line_break();
        screen.write_run("ef", 2, 0x0F);
        screen.carriage_return();
        screen.write_run("gh", 2, 0x8C);
    }
    // The second run in 09 adds no marker, and the line break and carriage return cause no switch.
    // The closing <own> comes from the screen's destructor at the end of the block.
    EXPECT_EQ(console.log, "<09>abcd\n<0F>ef\r<8C>gh<own>");
    EXPECT_EQ(console.pending, "");
}

TEST(ConsoleAttributeScreen, TheConsolesOwnColoursComeBackForEveryInput) {
    ConsoleLog console;
    StringByteSource keys("answer\nk");
    StreamInput input(keys);
    {
        ConsoleAttributeScreen screen(console, console);
        TextConsole text(screen, input);
        text.set_text_attribute(9);
        text.write_text("Name:");
        EXPECT_STREQ(text.read_input_line(), "answer");
        text.write_text("Press");
        text.wait_for_key();
        text.set_text_attribute(7);
        text.write_text("x");
    }
    // Restoring for input also forgets the attribute in force, so "Press" needs <09> again
    // although the console's attribute never left 9.
    EXPECT_EQ(console.log, "<09>Name:<own><09>Press<own><07>x<own>");
}

TEST(ConsoleAttributeScreen, NothingIsSwitchedWhenNothingIsWritten) {
    ConsoleLog console;
    {
        ConsoleAttributeScreen screen(console, console);
        // No colour has been set yet, so neither this call nor the destructor may restore
        // anything.
        screen.prepare_for_input();
    }
    EXPECT_EQ(console.log, "");
}

struct CrLfCase {
    const char* name;
    // Each string is passed in a write of its own, so a line break can arrive alone.
    std::vector<std::string> writes;
    std::string expected;
};

TEST(CrLfSink, WritesEveryLineBreakAsCarriageReturnAndLineFeed) {
    const CrLfCase cases[] = {
        {"no line break", {"abc"}, "abc"},
        {"one at the end", {"abc\n"}, "abc\r\n"},
        {"only line breaks", {"\n\n"}, "\r\n\r\n"},
        {"a carriage return before one is kept", {"a\r\n"}, "a\r\r\n"},
        {"a lone carriage return", {"a\rb"}, "a\rb"},
        {"across writes", {"a", "\n", "b\nc"}, "a\r\nb\r\nc"},
        {"a NUL passes through", {std::string("a\0\nb", 4)}, std::string("a\0\r\nb", 5)},
        {"empty", {""}, ""},
    };
    for (const CrLfCase& c : cases) {
        SCOPED_TRACE(c.name);
        StringSink inner;
        CrLfSink sink(inner);
        for (const std::string& w : c.writes) {
            // The size is passed explicitly, which lets the case with an embedded NUL through
            // whole.
            sink.write(w.data(), w.size());
        }
        EXPECT_EQ(inner.text(), c.expected);
    }
}

}  // namespace
}  // namespace kormix
