#pragma once

#include <cstdint>
#include <initializer_list>

#include "image/driver_image.h"
#include "memory/real_mode_memory.h"

namespace kormix {

// A resident copy is the program's memory image: file offset x lies at resident_segment:(0x100 +
// x).
constexpr uint16_t resident_base = program_base;
constexpr uint16_t resident_signature_offset = resident_base + header::signature;
constexpr uint16_t resident_active_word_offset = resident_base + header::active_word;

// The segment word of interrupt vector `vector_number`; its offset word plays no part.
uint16_t resident_segment(RealModeMemory& memory, uint8_t vector_number);

inline bool is_driver_signature(uint16_t word) {
    return word == signature_current || word == signature_older;
}

// Holds the PC still for one group of the resident steps' reads and writes (see RealModeMemory),
// with its next instruction outside the resident copies found through `vectors`: the bytes a
// driver's own code is at work on may be half changed, so a PC stopped there is let run on and
// held again, a few times, before the group gives up with a MemoryFailure. Let go without its
// writes when it goes out of scope before land().
class HeldPc {
public:
    HeldPc(RealModeMemory& memory, std::initializer_list<uint8_t> vectors);
    ~HeldPc();
    HeldPc(const HeldPc&) = delete;
    HeldPc& operator=(const HeldPc&) = delete;

    // The group's writes land, and the PC runs on.
    void land();

private:
    RealModeMemory& memory_;
    bool held_ = true;
};

}  // namespace kormix
