#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "dialogue/installer.h"
#include "image/driver_image.h"

namespace kormix {

// The skeleton the two resolution editors share: the current mode, a menu of modes, and the row
// asked for.
struct ModeMenu {
    const char* key;           // the question's key, also when the question is passed over
    const char* current;       // the line before the current mode: "Current Resolution is:\n"
    const char* spacing;       // the line after the current mode, and after the menu
    const char* const* lines;  // the menu as shown, a line each
    size_t line_count;
    int16_t rows;  // the rows an answer may choose, from 1; more than the menu shows
};

// Shows the mode line of `record` as the current mode. While a resident copy is active its mode
// cannot change under it: the warning and a key wait, and the question is passed over; else the
// menu is shown and its row asked for, the answer kept in run.selection as every menu keeps it.
// The row chosen, or none where nothing may change or the answer chose no row.
std::optional<size_t> ask_mode_row(Installer& run, const ModeMenu& menu, size_t record);

// A row of a mode table copied whole over the record at `offset`.
template <typename Row>
void put_mode_row(DriverImage& image, size_t offset, const Row& row) {
    for (size_t i = 0; i < row.size(); ++i) {
        image.set_byte(offset + i, row[i]);
    }
}

}  // namespace kormix
