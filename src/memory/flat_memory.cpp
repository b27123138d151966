/*
 * Reads and writes the simulated megabyte, sending each address through linear, so that no
 * segment:offset pair can reach past its last byte.
 */
#include "memory/flat_memory.h"

namespace kormix {

FlatMemory::FlatMemory(std::vector<uint8_t> image) : bytes_(std::move(image)) {
    bytes_.resize(size);
}

uint16_t FlatMemory::read_far_word(uint16_t segment, uint16_t offset) {
    const uint8_t low = bytes_[linear(segment, offset)];
    // The cast wraps the offset within the segment: a word at offset 65535 takes its high byte
    // from offset 0.
    const uint8_t high = bytes_[linear(segment, static_cast<uint16_t>(offset + 1))];
    return static_cast<uint16_t>(low | (high << 8));
}

void FlatMemory::write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    bytes_[linear(segment, offset)] = value;
}

}  // namespace kormix
