#include "resident/resident_probe.h"

#include "resident/resident_driver.h"

namespace kormix {

void probe_resident(Installer& run) {
    RealModeMemory& memory = run.memory;
    const uint16_t segment = resident_segment(memory, run.image.vector_number());
    // Only the current kind reports its state; an older resident copy never counts as active.
    if (memory.read_far_word(segment, resident_signature_offset) == signature_current) {
        run.memory_driver_active = memory.read_far_word(segment, resident_active_word_offset) != 0;
    }
}

}  // namespace kormix
