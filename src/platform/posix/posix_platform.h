#pragma once

#include <memory>

#include "platform/platform.h"

namespace kormix {

// The platform of a POSIX system: standard streams on descriptors 0 to 2, terminal key waits,
// the termination signals, POSIX driver files. A port to another POSIX-like system builds on this
// (its own make_platform calls it, after prepare_process) rather than copying it.
std::unique_ptr<Platform> make_posix_platform();

}  // namespace kormix
