#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kormix {

constexpr uint16_t signature_current = 0x4032;
constexpr uint16_t signature_older = 0x6160;

// Offsets of the header words in the first 26 bytes of a driver file.
namespace header {
constexpr size_t signature = 4;
constexpr size_t vector_pointer = 6;
constexpr size_t resolution_pointer = 8;
constexpr size_t config_pointer = 10;
constexpr size_t cursor_colors_pointer = 12;
constexpr size_t active_word = 14;
constexpr size_t autoshade_pointer = 20;
constexpr size_t colors_pointer = 22;
constexpr size_t palette_pointer = 24;
}  // namespace header

// A .COM program's first byte lies at address 0x100 of its memory image; header pointers are
// addresses there, so a block's file offset is its pointer less this.
constexpr uint16_t program_base = 0x100;

// Sizes of the settings blocks, and of the ranges a resident update copies from them.
namespace block_size {
constexpr size_t vector = 2;
// The 16-colour ModeRecord is 14 bytes; the older resident kind takes two bytes more.
constexpr size_t resolution_copy = 16;
constexpr size_t config = 3;
constexpr size_t cursor_colors = 4;
constexpr size_t autoshade = 12;
constexpr size_t colors = 276;
constexpr size_t palette = 16;
}  // namespace block_size

// Field offsets inside the blocks.
namespace field {
constexpr size_t vector_number = 0;     // VectorBlock
constexpr size_t autoshade_select = 1;  // VectorBlock
constexpr size_t mode_width = 0;        // ModeRecord
constexpr size_t mode_height = 2;
constexpr size_t mode_colors = 10;
constexpr size_t command_prompt_lines = 2;  // ConfigBlock
constexpr size_t graphics_background = 16;  // ColorBlock
constexpr size_t drawing_color_table = 18;  // ColorBlock: entry n at +18+n
}  // namespace field

// The first 4096 bytes of the driver file, with what the header says about them. Every access
// stays inside the 4096 bytes: reads past them give 0 and writes past them are dropped.
class DriverImage {
public:
    static constexpr size_t size = 4096;

    // Checked accesses inside the bound too: a bound given wrong would throw, not stray.
    uint8_t byte(size_t offset) const { return offset < size ? bytes_.at(offset) : 0; }
    void set_byte(size_t offset, uint8_t value) {
        if (offset < size) {
            bytes_.at(offset) = value;
        }
    }
    uint16_t image_word(size_t offset) const {
        return static_cast<uint16_t>(byte(offset) | (byte(offset + 1) << 8));
    }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }

    // What the load found; zero until then.
    size_t loaded_length{};
    uint16_t signature{};
    uint16_t vector_ptr{};
    uint16_t resolution_ptr{};
    uint16_t config_ptr{};
    uint16_t cursor_colors_ptr{};
    uint16_t autoshade_ptr{};
    uint16_t colors_ptr{};
    uint16_t palette_ptr{};

    // Convenience for the editors: the drawing colour table entry n and the colours byte.
    size_t drawing_entry(int n) const { return colors_ptr + field::drawing_color_table + n; }
    uint16_t resolution_colors_word() const {
        return image_word(resolution_ptr + field::mode_colors);
    }
    uint8_t resolution_colors_byte() const { return byte(resolution_ptr + field::mode_colors); }
    uint8_t vector_number() const { return byte(vector_ptr + field::vector_number); }

private:
    std::array<uint8_t, size> bytes_{};
};

}  // namespace kormix
