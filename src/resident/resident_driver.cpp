#include "resident/resident_driver.h"

namespace kormix {

namespace {

// Tries at a PC that keeps stopping inside a resident driver; between two of them it runs for
// as long as a new connection takes, far longer than a driver's interrupt handler.
constexpr int hold_tries = 5;  // as the failure says
// A .COM program's code and data lie in its one 64 KiB segment.
constexpr uint32_t program_span = 0x10000;

bool inside_resident_copy(RealModeMemory& memory, uint32_t at, uint8_t vector) {
    const uint16_t segment = resident_segment(memory, vector);
    if (!is_driver_signature(memory.read_far_word(segment, resident_signature_offset))) {
        return false;
    }
    const uint32_t start = static_cast<uint32_t>(segment) * 16;
    return at >= start && at - start < program_span;
}

}  // namespace

uint16_t resident_segment(RealModeMemory& memory, uint8_t vector_number) {
    // The vector table at 0:0 holds four bytes per vector: offset word, then segment word.
    return memory.read_far_word(0, static_cast<uint16_t>(4 * vector_number + 2));
}

HeldPc::HeldPc(RealModeMemory& memory, std::initializer_list<uint8_t> vectors) : memory_(memory) {
    for (int attempt = 1;; ++attempt) {
        memory_.hold();
        const std::optional<uint32_t> at = memory_.held_at();
        bool inside = false;
        for (const uint8_t vector : vectors) {
            inside = inside || (at && inside_resident_copy(memory_, *at, vector));
        }
        if (!inside) {
            return;
        }
        held_ = false;
        memory_.let_go(true);
        if (attempt == hold_tries) {
            throw MemoryFailure{
                "the PC was running the resident driver's own code each of the 5 "
                "times it was stopped, so its bytes may have been half changed"};
        }
        held_ = true;
    }
}

HeldPc::~HeldPc() {
    if (held_) {
        memory_.let_go(false);
    }
}

void HeldPc::land() {
    held_ = false;
    memory_.let_go(true);
}

}  // namespace kormix
