#pragma once

namespace kormix {

// Every question of the dialogue has a short stable name, so that answers can be given by name
// instead of in order. The colour sections' questions are named inside their section:
// "screen.NAME" (see the screen colour table), "palette.I", "drawing.background", "drawing.N".
namespace question_key {
constexpr const char* driver_name = "name";
constexpr const char* vector = "vector";
constexpr const char* resolution = "resolution";
constexpr const char* autoshade = "autoshade";
constexpr const char* color_model = "color-model";
constexpr const char* prompt_lines = "prompt-lines";
// The yes/no questions that open the three colour sections.
constexpr const char* screen_section = "screen";
constexpr const char* palette_section = "palette";
constexpr const char* drawing_section = "drawing";
constexpr const char* drawing_background = "drawing.background";
}  // namespace question_key

}  // namespace kormix
