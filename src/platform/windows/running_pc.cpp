#include "platform/running_pc.h"

#include "memory/live_pc_memory.h"
#include "platform/windows/stub_socket.h"
#include "platform/windows/windows_console_control.h"

namespace kormix {

std::unique_ptr<RealModeMemory> reach_running_pc(const StubAddress& address, bool read_only) {
    LivePcMemory::Setup setup;
    setup.address = address;
    setup.connect = connect_stub;
    setup.block_signals = defer_console_control;
    setup.read_only = read_only;
    auto memory = std::make_unique<LivePcMemory>(std::move(setup));
    memory->check();
    return memory;
}

}  // namespace kormix
