#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "console/screen.h"

namespace kormix {

// The text as the PC showed it, on a terminal: each attribute becomes an ANSI SGR sequence in the
// sixteen PC colours. A sequence goes out only when the attribute changes, and the terminal's own
// colours come back before every input (so typed answers echo in them) and at the end.
class ColorTerminalScreen : public Screen {
public:
    explicit ColorTerminalScreen(TextSink& sink) : sink_(sink) {}
    ~ColorTerminalScreen() override;

    void write_run(const char* text, size_t length, uint8_t attribute) override;
    void carriage_return() override { sink_.write("\r", 1); }
    // The terminal's own output processing makes it a carriage return and line feed.
    void line_break() override { sink_.write("\n", 1); }
    void prepare_for_input() override { restore_colors(); }
    // In the terminal's own colours, as its echo of the typing would be.
    void show_given_answer(const char* line) override {
        restore_colors();
        sink_.write(line, std::strlen(line));
        sink_.write("\n", 1);
    }
    void flush() override { sink_.flush(); }

    // Puts the terminal's own colours back if one of ours is in force.
    void restore_colors();

private:
    TextSink& sink_;
    std::optional<uint8_t> last_sent_;  // the attribute the terminal shows now; none for its own
};

// The SGR sequence that selects a PC text attribute: foreground, background, blink.
std::string sgr_for_attribute(uint8_t attribute);

// Selects the terminal's own colours again.
constexpr const char* sgr_reset = "\x1b[0m";

}  // namespace kormix
