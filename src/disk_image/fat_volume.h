#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disk_image/byte_device.h"

namespace kormix {

// The FAT type follows from the count of data clusters alone, never from a label.
enum class FatType { fat12, fat16, fat32 };
const char* fat_type_name(FatType type);

// A FAT volume's layout, read from its boot sector's parameter block. Offsets are in bytes from
// the volume's first byte.
struct FatGeometry {
    FatType type = FatType::fat12;
    uint32_t sector_bytes = 512;
    uint32_t cluster_bytes = 512;
    uint32_t clusters = 0;     // data clusters, numbered from 2
    uint64_t fat_offset = 0;   // the FAT in use
    uint64_t fat_bytes = 0;    // its size
    uint64_t root_offset = 0;  // FAT12 and FAT16: the root folder's fixed place
    uint32_t root_entries = 0;
    uint32_t root_cluster = 0;  // FAT32: the root folder's first cluster
    uint64_t data_offset = 0;   // cluster 2
    uint64_t volume_bytes = 0;  // what the boot sector says the volume holds
};

// Whether a disk's first sector is a FAT boot sector (a floppy's, or a disk formatted whole)
// rather than a partition table: a jump over a parameter block whose values are possible.
bool looks_like_boot_sector(const uint8_t* sector);

// Reads the parameter block of a boot sector (512 bytes) for a volume of `room` bytes. False,
// with `problem` saying which check failed, when it makes no sense.
bool read_boot_sector(const uint8_t* sector, uint64_t room, FatGeometry& geometry,
                      std::string& problem);

// One entry of a folder, as the folder holds it.
struct FolderEntry {
    std::string name;        // the long name where a valid one goes with it, else the short one
    std::string short_name;  // the 8.3 name as stored, in upper case: "KXDRV.COM"
    uint8_t attributes = 0;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
    uint64_t place = 0;  // the disk offset of its short entry

    bool is_folder() const { return (attributes & 0x10) != 0; }
};

// A FAT volume on a disk: its FAT and its clusters, read only where asked.
class FatVolume {
public:
    FatVolume(ByteDevice& device, uint64_t offset, const FatGeometry& geometry)
        : device_(device), offset_(offset), geometry_(geometry) {}

    ByteDevice& device() { return device_; }
    uint64_t offset() const { return offset_; }
    const FatGeometry& geometry() const { return geometry_; }
    bool valid_cluster(uint32_t cluster) const {
        return cluster >= 2 && cluster - 2 < geometry_.clusters;
    }
    // The disk offset of a data cluster's first byte.
    uint64_t cluster_place(uint32_t cluster) const {
        return offset_ + geometry_.data_offset +
               static_cast<uint64_t>(cluster - 2) * geometry_.cluster_bytes;
    }

    // Follows the chain from `first` into `clusters`, each cluster checked: one of the volume's,
    // met once only, and followed by the next one or by the chain's end, never by a free or bad
    // cluster. With `wanted`, the chain must hold exactly that many clusters; without, at most
    // `limit`. False when it does not, with `problem` saying how ("loops back to cluster 17"), or
    // when the FAT cannot be read, with `problem` empty and the device's error.
    bool follow_chain(uint32_t first, std::optional<size_t> wanted, size_t limit,
                      std::vector<uint32_t>& clusters, std::string& problem);

    // Calls `each` with each entry in use of a folder, in order, until it returns false or the
    // folder ends: neither "." and "..", nor a volume label, a deleted entry or the pieces of a
    // long name. `first_cluster` is the folder's, 0 for the root. The folder's clusters go in
    // `clusters`. False as follow_chain is.
    bool read_folder(uint32_t first_cluster, const std::function<bool(const FolderEntry&)>& each,
                     std::vector<uint32_t>& clusters, std::string& problem);

private:
    bool fat_entry(uint32_t cluster, uint32_t& value);
    bool fat_byte(uint64_t at, uint8_t& value);

    ByteDevice& device_;
    uint64_t offset_;
    FatGeometry geometry_;
    // The FAT's sectors read last: a chain mostly stays within one, and a FAT12 entry may
    // straddle two.
    struct CachedSector {
        uint64_t index = UINT64_MAX;
        std::vector<uint8_t> bytes;
    };
    std::array<CachedSector, 4> cache_;
    size_t next_slot_ = 0;
};

}  // namespace kormix
