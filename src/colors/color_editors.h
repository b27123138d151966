#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "colors/screen_colors.h"
#include "dialogue/installer.h"

namespace kormix {

// In the 4-colour mode the colour indexes 0 to 3 live in these palette registers.
constexpr size_t four_color_palette_registers[] = {0, 1, 4, 5};

// `text` and then the number, left-aligned in `width` columns (none: as wide as it is), cut to fit
// `out` with its NUL; for the 255 questions of the drawing colours, where a formatted print for
// each label and key cost more than the rest of the question.
template <size_t size>
void put_numbered(char (&out)[size], const char* text, int number, size_t width = {}) {
    char* const last = out + size - 1;  // kept for the NUL
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    char* const digits = out + length;
    const std::to_chars_result written = std::to_chars(digits, last, number);
    char* end = written.ec == std::errc() ? written.ptr : digits;
    while (static_cast<size_t>(end - digits) < width && end < last) {
        *end++ = ' ';
    }
    *end = '\0';
}

// The screen colours, the palette and the 256 drawing colours, each section behind a yes/no
// question; only for a driver of the current kind.
void edit_colors(Installer& run);

}  // namespace kormix
