#pragma once

#include "disk_image/image_driver_files.h"

namespace kormix {

// What this platform lends the files inside a disk image: whether another program holds the
// image as an emulator does (on POSIX the open file description locks QEMU takes, seen with
// F_OFD_GETLK; on Windows an open that is refused for sharing), and, where the build found
// libnbd, the disk inside a qcow2 image or a dynamic VHD, served by qemu-nbd through a small
// program of this build (kormix-disk-server), so that the installer itself links no library.
ImageServices image_services();

}  // namespace kormix
