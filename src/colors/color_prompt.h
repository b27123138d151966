#pragma once

#include <cstddef>
#include <cstdint>

#include "dialogue/installer.h"

namespace kormix {

// The drawing colour table: entry 0 is its background, the colours follow it.
constexpr int first_drawing_color = 1;
constexpr int drawing_colors = 256;

// The answer to a decimal or hexadecimal prompt that holds no readable number.
constexpr const char* invalid_data_message = "Invalid data, please retry!";

// The 4-colour storage form 0, 3, 12, 15 shown as the index 0 to 3; any other value as it is.
uint8_t four_color_index(uint8_t stored);

// Entries 252 and 253 of the drawing colour table are equal only in the Release 10 model.
bool is_release_10_model(const DriverImage& image);

// Entries 1 to 255 become i mod 16, those equal to the background b becoming 8 (b 7) or 15.
void build_release_9_table(DriverImage& image, int16_t b);

// What the value asked for is. The two backgrounds are kept equal, and a change to either re-maps
// the drawing colours around it.
enum class ColorRole { graphics_background, drawing_background, ordinary_value };

// Asks one decimal setting: the byte at `target`, shown after `label` (printed as it is), kept on
// an empty answer. In the 4-colour mode values are shown and typed as 0 to 3; a changed
// background re-maps the drawing colours and is copied into the other background.
// `key` names the question.
void ask_color_value(Installer& run, ColorRole role, const char* key, const char* label,
                     size_t target);

}  // namespace kormix
