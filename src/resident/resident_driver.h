#pragma once

#include <cstdint>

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

}  // namespace kormix
