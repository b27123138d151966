#include "console/color_terminal_screen.h"

#include <cstring>

namespace kormix {

namespace {

// The PC numbers its colours blue-green-red, ANSI red-green-blue: PC colour n is ANSI colour
// ansi_of_pc[n] (the bright forms keep the same order).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string sgr_for_attribute(uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    const int foreground_code = (foreground & 0x08 ? 90 : 30) + ansi_of_pc[foreground & 0x07];
    const int background_code = 40 + ansi_of_pc[background];
    // Starting from 0 drops a blink left over from the previous attribute.
    std::string sequence =
        "\x1b[0;" + std::to_string(foreground_code) + ";" + std::to_string(background_code);
    if (blink) {
        sequence += ";5";
    }
    sequence += "m";
    return sequence;
}

ColorTerminalScreen::~ColorTerminalScreen() {
    restore_colors();
    sink_.flush();
}

void ColorTerminalScreen::write_run(const char* text, size_t length, uint8_t attribute) {
    if (attribute != last_sent_) {
        const std::string sequence = sgr_for_attribute(attribute);
        sink_.write(sequence.data(), sequence.size());
        last_sent_ = attribute;
    }
    sink_.write(text, length);
}

void ColorTerminalScreen::restore_colors() {
    if (last_sent_) {
        sink_.write(sgr_reset, std::strlen(sgr_reset));
        last_sent_.reset();
    }
}

}  // namespace kormix
