#pragma once

#include <cstdint>
#include <string>

namespace kormix {

// What holds the disk inside an image file. A raw image is the disk itself; a fixed VHD is the
// disk followed by a 512-byte footer; qcow2 and a dynamic VHD keep the disk's blocks in tables of
// their own, which only a library reads. Anything else known by its first bytes is told by name
// and refused, never taken for a raw disk.
struct Container {
    enum class Kind { raw, fixed_vhd, library, unsupported };
    Kind kind = Kind::raw;
    uint64_t disk_size = 0;  // the disk's bytes at the start of the file (raw, fixed VHD)
    std::string name;        // the format's name: "qcow2", "a dynamic VHD", "VMDK"
    std::string format;      // for a library: its name of the format ("qcow2", "vpc")
};

// `first` and `last` are the file's first and last 512 bytes (as many as it has, zeros beyond);
// `file_size` its size.
Container identify_container(const uint8_t* first, const uint8_t* last, uint64_t file_size);

}  // namespace kormix
