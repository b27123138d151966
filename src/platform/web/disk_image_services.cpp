#include "platform/disk_image_services.h"

namespace kormix {

// Neither a page nor node can tell whether an emulator holds a file, and no library serves
// qcow2 here: such an image is refused with the command that converts it.
ImageServices image_services() {
    return ImageServices{};
}

}  // namespace kormix
