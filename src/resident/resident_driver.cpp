#include "resident/resident_driver.h"

namespace kormix {

uint16_t resident_segment(RealModeMemory& memory, uint8_t vector_number) {
    // The vector table at 0:0 holds four bytes per vector: offset word, then segment word.
    return memory.read_far_word(0, static_cast<uint16_t>(4 * vector_number + 2));
}

}  // namespace kormix
