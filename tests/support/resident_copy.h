#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/flat_memory.h"

namespace kormix::testing {

// A resident copy of a driver placed in a simulated PC's memory.
struct ResidentCopy {
    uint8_t vector = 0x7A;
    uint16_t segment = 0x2000;
    uint16_t signature = 0x4032;
    uint16_t active_word = 0;
};

// Points interrupt vector `vector` at `segment` (with an offset word that must not matter).
void point_vector(FlatMemory& memory, uint8_t vector, uint16_t segment);

// Points the vector at the copy and fills the copy's program image with the complement of
// `driver`, so every byte an update copies from that driver shows as a change; then sets the
// copy's signature and active word.
void place_resident(FlatMemory& memory, const ResidentCopy& copy,
                    const std::vector<uint8_t>& driver);

// Image offsets [first, end) copied into the resident copy at `segment`.
struct CopiedRange {
    size_t first;
    size_t end;
};

// Empty when `after` is `before` with exactly the `ranges` of `driver` copied to `segment`;
// otherwise a description of the first wrong byte and the number of wrong bytes.
std::string memory_mismatch(const FlatMemory& before, const FlatMemory& after, uint16_t segment,
                            const std::vector<CopiedRange>& ranges,
                            const std::vector<uint8_t>& driver);

}  // namespace kormix::testing
