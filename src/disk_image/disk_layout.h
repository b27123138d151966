#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk_image/byte_device.h"

namespace kormix {

// A part of the disk that may hold a volume: a partition, or the whole disk where its first
// sector is a boot sector (a floppy, or a disk formatted whole).
struct DiskPart {
    int number = 0;    // as Linux numbers them: 1 to 4 primary, 5 on logical; 0 for a whole disk
    uint8_t type = 0;  // the partition type byte; 0 for a whole disk
    bool logical = false;
    uint64_t offset = 0;  // bytes from the disk's start
    uint64_t length = 0;
    char letter = 0;  // the drive letter DOS gives it; 0 where it gives none

    // Whether its type says FAT: 01, 04, 06, 0B, 0C, 0E, and each of them hidden (plus 10h).
    bool fat_type() const;
    // "partition 5 (logical, type 06)", or "the disk" for a whole one.
    std::string described() const;
};

struct DiskLayout {
    bool partitioned = false;
    std::vector<DiskPart> parts;  // in Linux's order; only those with a type other than 0
};

// Reads the disk's first sector and, where it is a partition table, the chain of extended boot
// records; drive letters as DOS gives them (the first primary FAT partition C:, then the logical
// ones in order, then the other primary ones; A: for a floppy). False, with `problem` saying
// which check failed, for a table that makes no sense; empty `problem` for a read error.
bool read_disk_layout(ByteDevice& disk, DiskLayout& layout, std::string& problem);

}  // namespace kormix
