#pragma once

#include "dialogue/installer.h"

namespace kormix {

// Shows the interrupt vector number and, unless the memory driver is active, asks for a new one
// in hexadecimal. An answer that does not begin with a hexadecimal digit ends the run.
void edit_interrupt_vector(Installer& run);

}  // namespace kormix
