#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kormix {

// The PC's real-mode memory, addressed as segment:offset.
//
// A running PC goes on between two accesses, so the resident steps reach its memory in groups,
// each between hold() and let_go(): the reads of a group see one moment of it, and its writes land
// together before the PC runs on. A memory that only these calls change (a simulated PC's) has
// nothing to do there.
class RealModeMemory {
public:
    virtual ~RealModeMemory() = default;
    virtual uint16_t read_far_word(uint16_t segment, uint16_t offset) = 0;
    virtual void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) = 0;

    // Stops a running PC until let_go().
    virtual void hold() {}
    // Lets a held PC run on: with `land`, once the writes made since hold() are in its memory;
    // without, they are dropped. Only a landing throws (MemoryFailure), and the PC runs on then
    // too wherever it can still be told to.
    virtual void let_go(bool /*land*/) {}
    // While held, the linear address of the instruction the PC goes on with when it runs again;
    // none for a memory no program runs in, or when the PC runs code whose address the
    // real-mode segments do not give (protected mode).
    virtual std::optional<uint32_t> held_at() const { return std::nullopt; }
};

// A memory that could not be reached, or a resident copy that could not be worked on safely,
// with the reason in words: thrown by the memory's calls and the resident steps. Before the save
// the run stops with nothing written; after it, the run says that the resident copy was not
// updated (`written`: its bytes did land, but what followed failed).
struct MemoryFailure {
    std::string reason;
    bool written = false;
};

// Today's operating systems hold no resident copy of the driver: every read gives 0 and writes
// change nothing, so the installer behaves as on a PC without one.
class NoResidentMemory : public RealModeMemory {
public:
    uint16_t read_far_word(uint16_t, uint16_t) override { return {}; }
    void write_far_byte(uint16_t, uint16_t, uint8_t) override {}
};

}  // namespace kormix
