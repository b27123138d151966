#include "memory/flat_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kormix {
namespace {

struct WordCase {
    const char* name;
    uint16_t segment;
    uint16_t offset;
    size_t low;    // where the low byte must come from
    size_t high;   // where the high byte must come from
    size_t decoy;  // where a faulty address computation would take the high byte
};

// Every case lies where a carry out of 16 or 20 bits decides the address.
const WordCase word_cases[] = {
    {"ordinary", 0x1234, 0x0005, 0x12345, 0x12346, 0x12345 + 0x10000},
    {"high byte at offset 0 of the same segment", 0x1000, 0xFFFF, 0x1FFFF, 0x10000, 0x20000},
    {"both bytes past the first megabyte", 0xFFFF, 0x0010, 0x00000, 0x00001, 0x10000},
    {"low byte at the last byte of the megabyte", 0xF000, 0xFFFF, 0xFFFFF, 0xF0000, 0x00000},
    {"offset and megabyte wrap together", 0xFFFF, 0xFFFF, 0x0FFEF, 0xFFFF0, 0x0FFF0},
};

TEST(FlatMemory, WordsTakeTheirHighByteAtTheNextOffsetOfTheSameSegment) {
    for (const WordCase& c : word_cases) {
        SCOPED_TRACE(c.name);
        FlatMemory memory;
        memory.bytes()[c.decoy] = 0x33;
        memory.bytes()[c.low] = 0x11;
        memory.bytes()[c.high] = 0x22;
        EXPECT_EQ(memory.read_far_word(c.segment, c.offset), 0x2211);
    }
}

TEST(FlatMemory, ByteWritesLandAtTheWrappedLinearAddressAndNowhereElse) {
    for (const WordCase& c : word_cases) {
        SCOPED_TRACE(c.name);
        FlatMemory memory;
        memory.write_far_byte(c.segment, c.offset, 0x5A);
        EXPECT_EQ(memory.bytes()[c.low], 0x5A);
        EXPECT_EQ(static_cast<size_t>(std::count(memory.bytes().begin(), memory.bytes().end(), 0)),
                  FlatMemory::size - 1);
    }
}

TEST(FlatMemory, DifferentSegmentOffsetPairsForOneAddressShareTheByte) {
    FlatMemory memory;
    memory.write_far_byte(0x1234, 0x0005, 0xC3);
    EXPECT_EQ(memory.read_far_word(0x1000, 0x2345) & 0xFF, 0xC3);
    memory.write_far_byte(0xFFFF, 0x0014, 0x7E);  // one megabyte and four bytes up
    EXPECT_EQ(memory.read_far_word(0x0000, 0x0004), 0x007E);
}

}  // namespace
}  // namespace kormix
