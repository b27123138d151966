/*
 * Models the screen as a grid of cells with a cursor. Runs set character and attribute, while
 * echoed input replaces characters only and wraps at the row's end.
 */
#include "console/text_mode_screen.h"

#include <algorithm>

namespace kormix {

void TextModeScreen::write_run(const char* text, size_t length, uint8_t attribute) {
    for (size_t i = 0; i < length; ++i) {
        if (column_ < columns) {
            cells_[row_][column_] = Cell{text[i], attribute};
        }
        // Counts on past the last column, so the cursor can stand beyond 79 until a carriage
        // return or line break.
        ++column_;
    }
}

void TextModeScreen::line_break() {
    column_ = 0;
    if (row_ < rows - 1) {
        ++row_;
        return;
    }
    // Moves each row up by one; row_ stays at 24, on the newly blanked row.
    std::copy(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(Cell{});
}

void TextModeScreen::echo_input(const char* line) {
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == '\r') {
            column_ = 0;
            continue;
        }
        if (column_ < columns) {
            cells_[row_][column_].character = *p;
            ++column_;
        } else {
            // Teletype output wraps where the row ends.
            line_break();
            cells_[row_][0].character = *p;
            column_ = 1;
        }
    }
    line_break();
}

std::string TextModeScreen::row_text(int row) const {
    std::string text;
    for (const Cell& c : cells_[row]) {
        text.push_back(c.character);
    }
    return text;
}

}  // namespace kormix
