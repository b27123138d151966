#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/step_fixture.h"

namespace kormix::testing {

// A driver for the colour editors. A colours word of 4 gives the 4-colour mode (row 6 of the
// 16-colour table) with every screen, cursor and drawing colour in the 4-colour form and the
// 4-colour palette; any other word is written into the 640 x 480 record as it is.
DriverSettings color_driver(uint16_t colors_word = 16, uint16_t signature = 0x4032);

// A step fixture with the colour editors' view of the image.
class ColorRig : public StepFixture {
public:
    using StepFixture::StepFixture;

    size_t color_offset(size_t k) const { return run.image.colors_ptr + k; }
    size_t cursor_offset(size_t k) const { return run.image.cursor_colors_ptr + k; }
    size_t palette_offset(size_t k) const { return run.image.palette_ptr + k; }
    size_t config_offset(size_t k) const { return run.image.config_ptr + k; }
    uint8_t byte(size_t offset) const { return run.image.byte(offset); }
    uint8_t entry(int n) const { return run.image.byte(run.image.drawing_entry(n)); }
    void set_entry(int n, uint8_t value) { run.image.set_byte(run.image.drawing_entry(n), value); }
    std::vector<uint8_t> drawing_table() const;
    std::vector<uint8_t> bytes() const { return image_bytes(); }
    size_t count(const std::string& text) const;  // occurrences in the plain transcript
};

}  // namespace kormix::testing
