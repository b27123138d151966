/*
 * Builds the memory an update of a resident driver starts from, and checks the memory it leaves.
 * memory_mismatch works out the wanted bytes from the earlier state and the copied ranges, then
 * compares the whole memory, so a stray write outside the ranges counts too. Here and in
 * place_resident, image offset 0 lies at offset 0x100 of the segment.
 */
#include "support/resident_copy.h"

#include <cstdio>

namespace kormix::testing {

namespace {

void put_word(FlatMemory& memory, uint16_t segment, uint16_t offset, uint16_t word) {
    memory.write_far_byte(segment, offset, static_cast<uint8_t>(word & 0xFF));
    memory.write_far_byte(segment, static_cast<uint16_t>(offset + 1),
                          static_cast<uint8_t>(word >> 8));
}

constexpr size_t resident_image_size = 4096;

}  // namespace

void point_vector(FlatMemory& memory, uint8_t vector, uint16_t segment) {
    // Each vector takes four bytes, offset word first: vector 0x7A has its offset at 0x1E8 and its
    // segment at 0x1EA.
    put_word(memory, 0, static_cast<uint16_t>(4 * vector), 0x1234);
    put_word(memory, 0, static_cast<uint16_t>(4 * vector + 2), segment);
}

void place_resident(FlatMemory& memory, const ResidentCopy& copy,
                    const std::vector<uint8_t>& driver) {
    point_vector(memory, copy.vector, copy.segment);
    // Stops at 4096 bytes or at the driver's end, whichever comes first.
    for (size_t i = 0; i < resident_image_size && i < driver.size(); ++i) {
        memory.write_far_byte(copy.segment, static_cast<uint16_t>(0x100 + i),
                              static_cast<uint8_t>(~driver[i]));
    }
    // These two words lie inside the range just filled, so they have to be written after it or the
    // complement would cover them.
    put_word(memory, copy.segment, 0x104, copy.signature);
    put_word(memory, copy.segment, 0x10E, copy.active_word);
}

std::string memory_mismatch(const FlatMemory& before, const FlatMemory& after, uint16_t segment,
                            const std::vector<CopiedRange>& ranges,
                            const std::vector<uint8_t>& driver) {
    std::vector<uint8_t> expected = before.bytes();
    for (const CopiedRange& range : ranges) {
        for (size_t i = range.first; i < range.end; ++i) {
            // A range that runs past the end of the driver makes at() throw, rather than compare
            // against bytes that are not there.
            expected[FlatMemory::linear(segment, static_cast<uint16_t>(0x100 + i))] = driver.at(i);
        }
    }
    size_t wrong = 0;
    size_t first_wrong = 0;
    for (size_t a = 0; a < expected.size(); ++a) {
        if (expected[a] != after.bytes()[a]) {
            if (wrong++ == 0) {
                first_wrong = a;
            }
        }
    }
    if (wrong == 0) {
        return {};
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "%zu wrong bytes; first at linear 0x%05zX: expected %02X, found %02X (was %02X)",
                  wrong, first_wrong, expected[first_wrong], after.bytes()[first_wrong],
                  before.bytes()[first_wrong]);
    return text;
}

}  // namespace kormix::testing
