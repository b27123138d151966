#include "resident/resident_probe.h"

#include "resident/resident_driver.h"

namespace kormix {

void probe_resident(Installer& run) {
    RealModeMemory& memory = run.memory;
    const uint8_t vector = run.image.vector_number();
    HeldPc held(memory, {vector});
    const uint16_t segment = resident_segment(memory, vector);
    const uint16_t signature = memory.read_far_word(segment, resident_signature_offset);
    // Only the current kind reports its state; an older resident copy never counts as active.
    if (signature == signature_current) {
        run.memory_driver_active = memory.read_far_word(segment, resident_active_word_offset) != 0;
    }
    held.land();
    run.probed = Installer::ProbedResident{vector, segment, signature};
}

}  // namespace kormix
