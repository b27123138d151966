#pragma once

#include <cstdint>

namespace kormix {

// The PC's real-mode memory, addressed as segment:offset.
class RealModeMemory {
public:
    virtual ~RealModeMemory() = default;
    virtual uint16_t read_far_word(uint16_t segment, uint16_t offset) = 0;
    virtual void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) = 0;
};

// Today's operating systems hold no resident copy of the driver: every read gives 0 and writes
// change nothing, so the installer behaves as on a PC without one.
class NoResidentMemory : public RealModeMemory {
public:
    uint16_t read_far_word(uint16_t, uint16_t) override { return {}; }
    void write_far_byte(uint16_t, uint16_t, uint8_t) override {}
};

}  // namespace kormix
