#include "platform/running_pc.h"

namespace kormix {

std::unique_ptr<RealModeMemory> reach_running_pc(const StubAddress&, bool) {
    throw MemoryFailure{
        "this edition runs in a browser page or under node, which cannot reach a running PC"};
}

}  // namespace kormix
