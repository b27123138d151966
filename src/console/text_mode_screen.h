#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace kormix {

// The 80 x 25 colour text screen of the PC, cell by cell. Ordinary characters are written at the
// cursor and move it right without wrapping (columns past 79 are not shown); the teletype line
// feed scrolls at the bottom row.
class TextModeScreen : public Screen {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    static constexpr uint8_t blank_attribute = 7;

    struct Cell {
        char character = ' ';
        uint8_t attribute = blank_attribute;
    };

    void write_run(const char* text, size_t length, uint8_t attribute) override;
    void carriage_return() override { column_ = 0; }
    void line_break() override;
    // The typed line and its Enter, by teletype: the cells keep their attribute.
    void echo_input(const char* line) override;
    void show_given_answer(const char* line) override { echo_input(line); }

    const Cell& cell(int row, int column) const { return cells_[row][column]; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    // The characters of one row, trailing blanks included.
    std::string row_text(int row) const;

private:
    std::array<std::array<Cell, columns>, rows> cells_{};
    int row_ = 0;
    int column_ = 0;
};

}  // namespace kormix
