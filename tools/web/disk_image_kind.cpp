// The page's question of a file put in, for the modules that read disk images: is it a disk
// image or a driver? The module the page loads first has no disk image code, and so not this.
#include <emscripten.h>

#include <cstdint>

#include "disk_image/container.h"
#include "disk_image/fat_volume.h"
#include "image/driver_image.h"

extern "C" {

// Whether a file is a disk image rather than a driver, told by its `size` and its first and last
// 512 bytes (zeros where it holds fewer) as the programs tell them: a driver by its signature, an
// image by its container or by a first sector that is a FAT boot sector or a partition table. 1
// for a disk image, which --image then reads or refuses by name; 0 for anything else, which the
// driver's load takes or refuses.
EMSCRIPTEN_KEEPALIVE int kormix_disk_image(const uint8_t* first, const uint8_t* last, double size) {
    const uint16_t signature = static_cast<uint16_t>(first[kormix::header::signature] |
                                                     (first[kormix::header::signature + 1] << 8));
    if (size < 512 || signature == kormix::signature_current ||
        signature == kormix::signature_older) {
        return 0;
    }
    const kormix::Container container =
        kormix::identify_container(first, last, static_cast<uint64_t>(size));
    if (container.kind != kormix::Container::Kind::raw) {
        return 1;
    }
    return kormix::looks_like_boot_sector(first) || (first[510] == 0x55 && first[511] == 0xAA);
}

}  // extern "C"
