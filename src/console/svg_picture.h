#pragma once

#include <string>

#include "console/text_mode_screen.h"

namespace kormix {

// A picture of the PC text screen: the 80 x 25 cells as an SVG, each in its attribute's colours
// (foreground and background from the standard sixteen; blink is not shown) and in the PC's own
// character set, so line-drawing and accented characters show as they did.
std::string render_svg(const TextModeScreen& screen);

// Writes the picture to `path`; false if the file cannot be written whole.
bool save_svg(const TextModeScreen& screen, const std::string& path);

// The colour of PC colour number 0 to 15, as "#RRGGBB".
const char* pc_color(int number);

// The character a byte shows on the PC text screen, as a Unicode code point.
char32_t pc_character(unsigned char byte);

}  // namespace kormix
