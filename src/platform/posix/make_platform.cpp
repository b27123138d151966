// The one choice that is this folder's own; a POSIX-like port writes its own and reuses the rest.
#include "platform/platform_contract.h"
#include "platform/posix/posix_platform.h"

namespace kormix {

std::unique_ptr<Platform> make_platform() {
    prepare_process();
    return make_posix_platform();
}

}  // namespace kormix
