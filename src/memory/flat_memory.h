#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory/real_mode_memory.h"

namespace kormix {

// A simulated PC's first megabyte: segment:offset is image byte (segment * 16 + offset) mod 2^20,
// and a word's high byte is at segment:(offset + 1) mod 2^16.
class FlatMemory : public RealModeMemory {
public:
    static constexpr size_t size = 1048576;

    FlatMemory() : bytes_(size) {}
    // `image` must hold exactly `size` bytes.
    explicit FlatMemory(std::vector<uint8_t> image);

    uint16_t read_far_word(uint16_t segment, uint16_t offset) override;
    void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) override;

    static size_t linear(uint16_t segment, uint16_t offset) {
        return (static_cast<size_t>(segment) * 16 + offset) & (size - 1);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace kormix
