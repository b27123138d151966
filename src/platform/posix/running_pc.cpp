#include "platform/running_pc.h"

#include "memory/live_pc_memory.h"
#include "platform/posix/stub_socket.h"
#include "platform/posix/termination_signals.h"

namespace kormix {

std::unique_ptr<RealModeMemory> reach_running_pc(const StubAddress& address, bool read_only) {
    LivePcMemory::Setup setup;
    setup.address = address;
    setup.connect = connect_stub;
    setup.block_signals = block_termination_signals;
    setup.read_only = read_only;
    auto memory = std::make_unique<LivePcMemory>(std::move(setup));
    memory->check();
    return memory;
}

}  // namespace kormix
