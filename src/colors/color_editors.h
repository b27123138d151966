#pragma once

#include <cstddef>

#include "dialogue/installer.h"

namespace kormix {

enum class ScreenBlock { colors, cursor_colors };

// One screen colour question: its setting key, its label, and where its byte lies.
struct ScreenColorPrompt {
    const char* key;
    const char* label;
    ScreenBlock block;
    size_t offset;
    bool blank_line_after;
};

// In the order asked; the graphics area background comes first and is the one background.
constexpr size_t screen_color_count = 21;
extern const ScreenColorPrompt screen_color_prompts[screen_color_count];

inline size_t screen_color_offset(const DriverImage& image, const ScreenColorPrompt& prompt) {
    return (prompt.block == ScreenBlock::colors ? image.colors_ptr : image.cursor_colors_ptr) +
           prompt.offset;
}

// In the 4-colour mode the colour indexes 0 to 3 live in these palette registers.
constexpr size_t four_color_palette_registers[] = {0, 1, 4, 5};

// The screen colours, the palette and the 256 drawing colours, each section behind a yes/no
// question; only for a driver of the current kind.
void edit_colors(Installer& run);

}  // namespace kormix
