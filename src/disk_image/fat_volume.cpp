#include "disk_image/fat_volume.h"

#include <algorithm>
#include <set>

#include "console/svg_picture.h"

namespace kormix {

namespace {

uint16_t word_at(const uint8_t* bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t long_at(const uint8_t* bytes, size_t offset) {
    return word_at(bytes, offset) | (static_cast<uint32_t>(word_at(bytes, offset + 2)) << 16);
}

bool power_of_two(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The largest folder a FAT volume can hold: 65536 entries of 32 bytes.
constexpr uint64_t largest_folder = 65536 * 32;

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A part of a short name in the PC's own character set, shown in UTF-8; in lower case where the
// entry's case flag says so, as later systems store a name typed in lower case.
std::string short_part(const uint8_t* bytes, size_t length, bool lower) {
    while (length > 0 && bytes[length - 1] == ' ') {
        --length;
    }
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = bytes[i];
        if (lower && byte >= 'A' && byte <= 'Z') {
            byte = static_cast<uint8_t>(byte + 32);
        }
        append_utf8(out, byte < 0x80 ? byte : pc_character(byte));
    }
    return out;
}

uint8_t short_name_checksum(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    }
    return sum;
}

// The pieces of a long name as they come, last piece first, each of 13 UTF-16 units; it counts
// only when every piece is there, in order, and its checksum is that of the short entry after it.
class LongName {
public:
    void reset() { expected_ = 0; }

    void take(const uint8_t* entry) {
        const uint8_t order = entry[0];
        const int number = order & 0x1F;
        if ((order & 0x40) != 0) {
            if (number == 0) {
                reset();
                return;
            }
            units_.assign(static_cast<size_t>(number) * 13, 0xFFFF);
            checksum_ = entry[13];
            expected_ = number;
        } else if (expected_ == 0 || number != expected_ || entry[13] != checksum_) {
            reset();
            return;
        }
        static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; ++i) {
            units_[static_cast<size_t>(number - 1) * 13 + static_cast<size_t>(i)] =
                word_at(entry, static_cast<size_t>(offsets[i]));
        }
        // The next piece is the one before; once the first is in, the short entry comes.
        expected_ = number == 1 ? -1 : number - 1;
    }

    // The name, when a whole one stands right before this short entry.
    std::optional<std::string> finish(const uint8_t* short_entry) {
        const bool whole = expected_ == -1 && checksum_ == short_name_checksum(short_entry);
        expected_ = 0;
        if (!whole) {
            return std::nullopt;
        }
        std::string name;
        for (size_t i = 0; i < units_.size(); ++i) {
            const char32_t unit = units_[i];
            if (unit == 0) {
                break;
            }
            char32_t c = unit;
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units_.size() &&
                units_[i + 1] >= 0xDC00 && units_[i + 1] < 0xE000) {
                c = 0x10000 + ((unit - 0xD800) << 10) + (units_[i + 1] - 0xDC00);
                ++i;
            }
            append_utf8(name, c);
        }
        if (name.empty()) {
            return std::nullopt;
        }
        return name;
    }

private:
    std::vector<char32_t> units_;
    uint8_t checksum_ = 0;
    int expected_ = 0;  // the piece that should come next; -1 once whole
};

}  // namespace

const char* fat_type_name(FatType type) {
    switch (type) {
        case FatType::fat12:
            return "FAT12";
        case FatType::fat16:
            return "FAT16";
        case FatType::fat32:
            return "FAT32";
    }
    return "FAT";
}

bool looks_like_boot_sector(const uint8_t* sector) {
    const bool jump = (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
    const uint16_t sector_bytes = word_at(sector, 11);
    return jump && power_of_two(sector_bytes) && sector_bytes >= 512 && sector_bytes <= 4096 &&
           power_of_two(sector[13]) && word_at(sector, 14) != 0 && sector[16] != 0;
}

bool read_boot_sector(const uint8_t* sector, uint64_t room, FatGeometry& g, std::string& problem) {
    g = FatGeometry{};
    g.sector_bytes = word_at(sector, 11);
    const uint32_t per_cluster = sector[13];
    const uint32_t reserved = word_at(sector, 14);
    const uint32_t fats = sector[16];
    g.root_entries = word_at(sector, 17);
    const uint32_t total = word_at(sector, 19) != 0 ? word_at(sector, 19) : long_at(sector, 32);
    const uint32_t fat16_sectors = word_at(sector, 22);
    const uint32_t fat_sectors = fat16_sectors != 0 ? fat16_sectors : long_at(sector, 36);
    if (word_at(sector, 510) != 0xAA55 && !looks_like_boot_sector(sector)) {
        problem = "its boot sector has neither the boot signature nor a parameter block";
        return false;
    }
    if (!power_of_two(g.sector_bytes) || g.sector_bytes < 512 || g.sector_bytes > 4096) {
        problem = "its boot sector gives " + std::to_string(g.sector_bytes) +
                  " bytes a sector (512, 1024, 2048 or 4096 are possible)";
        return false;
    }
    if (!power_of_two(per_cluster)) {
        problem = "its boot sector gives " + std::to_string(per_cluster) +
                  " sectors a cluster (a power of two is needed)";
        return false;
    }
    g.cluster_bytes = g.sector_bytes * per_cluster;
    if (g.cluster_bytes > 65536) {
        problem =
            "its clusters would be " + std::to_string(g.cluster_bytes) + " bytes (at most 65536)";
        return false;
    }
    if (reserved == 0 || fats == 0 || fat_sectors == 0 || total == 0) {
        problem =
            "its boot sector gives no " + std::string(reserved == 0      ? "reserved sector"
                                                      : fats == 0        ? "FAT"
                                                      : fat_sectors == 0 ? "size of the FAT"
                                                                         : "size of the volume");
        return false;
    }
    g.volume_bytes = static_cast<uint64_t>(total) * g.sector_bytes;
    if (g.volume_bytes > room) {
        problem = "its boot sector gives " + std::to_string(g.volume_bytes) +
                  " bytes, more than the " + std::to_string(room) + " it has room for";
        return false;
    }
    const uint64_t root_sectors =
        (static_cast<uint64_t>(g.root_entries) * 32 + g.sector_bytes - 1) / g.sector_bytes;
    const uint64_t before_data =
        reserved + static_cast<uint64_t>(fats) * fat_sectors + root_sectors;
    if (before_data >= total) {
        problem = "its boot sector leaves no room for data after the FATs";
        return false;
    }
    g.clusters = static_cast<uint32_t>((total - before_data) / per_cluster);
    g.type = g.clusters < 4085    ? FatType::fat12
             : g.clusters < 65525 ? FatType::fat16
                                  : FatType::fat32;
    if (g.type == FatType::fat32) {
        if (g.root_entries != 0 || fat16_sectors != 0) {
            problem = "it has " + std::to_string(g.clusters) +
                      " clusters, so it is FAT32, but its boot sector is a FAT12 or FAT16 one";
            return false;
        }
        g.root_cluster = long_at(sector, 44);
        if (g.root_cluster < 2 || g.root_cluster - 2 >= g.clusters) {
            problem = "its root folder would begin at cluster " + std::to_string(g.root_cluster) +
                      ", outside the volume";
            return false;
        }
    } else if (g.root_entries == 0) {
        problem = "it has " + std::to_string(g.clusters) + " clusters, so it is " +
                  fat_type_name(g.type) + ", but its boot sector gives it no root folder";
        return false;
    }
    // FAT32 may keep one FAT in use and the others as they were.
    uint32_t in_use = 0;
    if (g.type == FatType::fat32 && (word_at(sector, 40) & 0x80) != 0) {
        in_use = word_at(sector, 40) & 0x0F;
        if (in_use >= fats) {
            problem = "its boot sector names FAT " + std::to_string(in_use) + " of " +
                      std::to_string(fats) + " as the one in use";
            return false;
        }
    }
    const unsigned bits = g.type == FatType::fat12 ? 12 : g.type == FatType::fat16 ? 16 : 32;
    g.fat_bytes = static_cast<uint64_t>(fat_sectors) * g.sector_bytes;
    if (g.fat_bytes * 8 / bits < static_cast<uint64_t>(g.clusters) + 2) {
        problem = "its FAT is too small for its " + std::to_string(g.clusters) + " clusters";
        return false;
    }
    g.fat_offset = (reserved + static_cast<uint64_t>(in_use) * fat_sectors) * g.sector_bytes;
    g.root_offset = (reserved + static_cast<uint64_t>(fats) * fat_sectors) * g.sector_bytes;
    g.data_offset = before_data * g.sector_bytes;
    return true;
}

bool FatVolume::fat_byte(uint64_t at, uint8_t& value) {
    const uint64_t index = at / geometry_.sector_bytes;
    for (const CachedSector& cached : cache_) {
        if (cached.index == index) {
            value = cached.bytes[at % geometry_.sector_bytes];
            return true;
        }
    }
    CachedSector& slot = cache_[next_slot_];
    next_slot_ = (next_slot_ + 1) % cache_.size();
    slot.bytes.resize(geometry_.sector_bytes);
    slot.index = UINT64_MAX;
    if (!device_.read_at(offset_ + geometry_.fat_offset + index * geometry_.sector_bytes,
                         slot.bytes.data(), slot.bytes.size())) {
        return false;
    }
    slot.index = index;
    value = slot.bytes[at % geometry_.sector_bytes];
    return true;
}

bool FatVolume::fat_entry(uint32_t cluster, uint32_t& value) {
    uint8_t b[4] = {};
    switch (geometry_.type) {
        case FatType::fat12: {
            const uint64_t at = cluster + cluster / 2;
            if (!fat_byte(at, b[0]) || !fat_byte(at + 1, b[1])) {
                return false;
            }
            const uint32_t pair = b[0] | (b[1] << 8);
            value = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
            return true;
        }
        case FatType::fat16:
            if (!fat_byte(2 * static_cast<uint64_t>(cluster), b[0]) ||
                !fat_byte(2 * static_cast<uint64_t>(cluster) + 1, b[1])) {
                return false;
            }
            value = b[0] | (b[1] << 8);
            return true;
        case FatType::fat32:
            for (int i = 0; i < 4; ++i) {
                if (!fat_byte(4 * static_cast<uint64_t>(cluster) + static_cast<uint64_t>(i),
                              b[i])) {
                    return false;
                }
            }
            // The top four bits are reserved.
            value = (b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24)) &
                    0x0FFFFFFF;
            return true;
    }
    return false;
}

bool FatVolume::follow_chain(uint32_t first, std::optional<size_t> wanted, size_t limit,
                             std::vector<uint32_t>& clusters, std::string& problem) {
    clusters.clear();
    problem.clear();
    const uint32_t bad = geometry_.type == FatType::fat12   ? 0xFF7
                         : geometry_.type == FatType::fat16 ? 0xFFF7
                                                            : 0x0FFFFFF7;
    if (wanted && *wanted == 0) {
        if (first != 0) {
            problem =
                "has clusters (from cluster " + std::to_string(first) + ") though its size is 0";
            return false;
        }
        return true;
    }
    if (first == 0) {
        problem = "has no clusters though its size is not 0";
        return false;
    }
    std::set<uint32_t> met;
    uint32_t cluster = first;
    for (;;) {
        if (!valid_cluster(cluster)) {
            problem = "points at cluster " + std::to_string(cluster) + ", outside the volume";
            return false;
        }
        if (!met.insert(cluster).second) {
            problem = "loops back to cluster " + std::to_string(cluster);
            return false;
        }
        clusters.push_back(cluster);
        uint32_t next = 0;
        if (!fat_entry(cluster, next)) {
            return false;
        }
        if (next > bad) {
            if (wanted && clusters.size() < *wanted) {
                problem = "ends after " + std::to_string(clusters.size()) +
                          " clusters, where its size needs " + std::to_string(*wanted);
                return false;
            }
            return true;
        }
        if (next == 0) {
            problem = "runs into cluster " + std::to_string(cluster) + "'s entry marked free";
            return false;
        }
        if (next == bad) {
            problem = "runs into cluster " + std::to_string(cluster) + "'s entry marked bad";
            return false;
        }
        if ((wanted && clusters.size() == *wanted) || (!wanted && clusters.size() == limit)) {
            problem =
                wanted ? "goes on past the " + std::to_string(*wanted) + " clusters its size needs"
                       : "is longer than any folder can be";
            return false;
        }
        cluster = next;
    }
}

bool FatVolume::read_folder(uint32_t first_cluster,
                            const std::function<bool(const FolderEntry&)>& each,
                            std::vector<uint32_t>& clusters, std::string& problem) {
    const FatGeometry& g = geometry_;
    const bool fixed_root = first_cluster == 0 && g.type != FatType::fat32;
    const uint32_t start = first_cluster == 0 ? g.root_cluster : first_cluster;
    clusters.clear();
    problem.clear();
    if (!fixed_root && !follow_chain(start, std::nullopt,
                                     static_cast<size_t>(largest_folder / g.cluster_bytes) + 1,
                                     clusters, problem)) {
        return false;
    }
    // Sector by sector, to the entry that ends the folder.
    const uint64_t sectors =
        fixed_root
            ? (static_cast<uint64_t>(g.root_entries) * 32 + g.sector_bytes - 1) / g.sector_bytes
            : clusters.size() * (g.cluster_bytes / g.sector_bytes);
    const uint32_t per_cluster = g.cluster_bytes / g.sector_bytes;
    std::vector<uint8_t> sector(g.sector_bytes);
    LongName long_name;
    uint64_t entries_left = fixed_root ? g.root_entries : UINT64_MAX;
    for (uint64_t s = 0; s < sectors; ++s) {
        const uint64_t place = fixed_root ? offset_ + g.root_offset + s * g.sector_bytes
                                          : cluster_place(clusters[s / per_cluster]) +
                                                (s % per_cluster) * g.sector_bytes;
        if (!device_.read_at(place, sector.data(), sector.size())) {
            return false;
        }
        for (size_t at = 0; at + 32 <= sector.size() && entries_left > 0;
             at += 32, --entries_left) {
            const uint8_t* entry = sector.data() + at;
            if (entry[0] == 0x00) {
                return true;
            }
            const uint8_t attributes = entry[11];
            if (entry[0] == 0xE5) {
                long_name.reset();
                continue;
            }
            if ((attributes & 0x3F) == 0x0F) {
                long_name.take(entry);
                continue;
            }
            if ((attributes & 0x08) != 0 || entry[0] == '.') {
                long_name.reset();
                continue;
            }
            FolderEntry found;
            // A first byte of 05h stands for E5h, which as a first byte marks a deleted entry.
            uint8_t base[8];
            std::copy_n(entry, 8, base);
            if (base[0] == 0x05) {
                base[0] = 0xE5;
            }
            const std::string short_base = short_part(base, 8, false);
            const std::string short_extension = short_part(entry + 8, 3, false);
            found.short_name = short_base + (short_extension.empty() ? "" : "." + short_extension);
            const std::optional<std::string> long_text = long_name.finish(entry);
            if (long_text) {
                found.name = *long_text;
            } else {
                const std::string shown_extension =
                    short_part(entry + 8, 3, (entry[12] & 0x10) != 0);
                found.name = short_part(base, 8, (entry[12] & 0x08) != 0) +
                             (shown_extension.empty() ? "" : "." + shown_extension);
            }
            found.attributes = attributes;
            // The high word of the first cluster is FAT32's alone; FAT12 and FAT16 keep other
            // things there.
            found.first_cluster = word_at(entry, 26);
            if (g.type == FatType::fat32) {
                found.first_cluster |= static_cast<uint32_t>(word_at(entry, 20)) << 16;
            }
            found.size = long_at(entry, 28);
            found.place = place + at;
            if (!each(found)) {
                return true;
            }
        }
    }
    return true;
}

}  // namespace kormix
