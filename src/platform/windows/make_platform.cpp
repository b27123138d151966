// The one choice that is this folder's own.
#include "platform/platform_contract.h"
#include "platform/windows/windows_platform.h"

namespace kormix {

std::unique_ptr<Platform> make_platform() {
    prepare_process();
    return make_windows_platform();
}

}  // namespace kormix
