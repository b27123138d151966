#pragma once

#include <memory>

#include "memory/real_mode_memory.h"
#include "memory/stub_address.h"

namespace kormix {

// The memory of a PC an emulator runs, reached through its debugger stub at `address` over this
// platform's sockets, and reached once already to see that it can be used (LivePcMemory::check);
// with `read_only` (a dry run) it is never written. Throws MemoryFailure when it cannot be used,
// and where the platform has no way to reach a running PC.
std::unique_ptr<RealModeMemory> reach_running_pc(const StubAddress& address, bool read_only);

}  // namespace kormix
