#pragma once

#include "console/text_console.h"

namespace kormix {

// The three text attributes the dialogue uses.
constexpr int attribute_normal = 7;
constexpr int attribute_heading = 9;
constexpr int attribute_warning = 15;

// A section heading: `lead` (a line break, or a blank and one for the sections that have always
// begun so), the heading in the heading attribute, then a blank line in the normal one.
void print_heading(TextConsole& console, const char* heading, const char* lead = "\n");

// `text` as it is (line breaks included) in the warning attribute, then back to normal.
void print_warning(TextConsole& console, const char* text);

}  // namespace kormix
