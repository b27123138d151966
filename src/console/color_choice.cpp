/*
 * Lets an explicit choice win outright, and consults the terminal and environment only for
 * automatic.
 */
#include "console/color_choice.h"

#include <cstring>

namespace kormix {

bool use_color(ColorWhen when, bool output_is_terminal, const char* no_color, const char* term) {
    switch (when) {
        case ColorWhen::always:
            return true;
        case ColorWhen::never:
            return false;
        case ColorWhen::automatic:
            break;
    }
    // Null means unset and is tested before the string is read; TERM must match exactly.
    const bool refused = (no_color != nullptr && no_color[0] != '\0') ||
                         (term != nullptr && std::strcmp(term, "dumb") == 0);
    return output_is_terminal && !refused;
}

}  // namespace kormix
