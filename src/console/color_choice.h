#pragma once

namespace kormix {

enum class ColorWhen { automatic, always, never };

// Whether the dialogue has its PC colours: by default only on a terminal, and not where the
// environment asks for none (NO_COLOR set and not empty, or TERM=dumb).
bool use_color(ColorWhen when, bool output_is_terminal, const char* no_color, const char* term);

}  // namespace kormix
