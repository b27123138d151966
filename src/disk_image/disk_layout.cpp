#include "disk_image/disk_layout.h"

#include <algorithm>
#include <set>

#include "disk_image/fat_volume.h"

namespace kormix {

namespace {

constexpr uint64_t sector = 512;
constexpr size_t most_logical = 128;

uint32_t long_at(const uint8_t* bytes, size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

bool is_extended(uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool is_lettered(uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
           type == 0x0E;
}

struct Slot {
    uint8_t status;
    uint8_t type;
    uint32_t start;
    uint32_t count;
};

Slot slot_at(const uint8_t* table, int index) {
    const uint8_t* entry = table + 446 + 16 * index;
    return Slot{entry[0], entry[4], long_at(entry, 8), long_at(entry, 12)};
}

std::string hex(uint8_t type) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[type >> 4], digits[type & 15]};
}

}  // namespace

bool DiskPart::fat_type() const {
    return is_lettered(type) || ((type & 0xF0) == 0x10 && is_lettered(type & 0x0F));
}

std::string DiskPart::described() const {
    if (number == 0) {
        return "the disk";
    }
    return "partition " + std::to_string(number) + " (" + (logical ? "logical" : "primary") +
           ", type " + hex(type) + "h)";
}

bool read_disk_layout(ByteDevice& disk, DiskLayout& layout, std::string& problem) {
    layout = DiskLayout{};
    problem.clear();
    uint8_t first[sector] = {};
    if (disk.size() < sector) {
        problem = "it is shorter than one sector";
        return false;
    }
    if (!disk.read_at(0, first, sector)) {
        return false;
    }
    if (looks_like_boot_sector(first)) {
        DiskPart whole;
        whole.length = disk.size();
        whole.letter = 'A';
        layout.parts.push_back(whole);
        return true;
    }
    if (first[510] != 0x55 || first[511] != 0xAA) {
        problem = "its first sector is neither a FAT boot sector nor a partition table";
        return false;
    }
    const uint64_t disk_sectors = disk.size() / sector;
    // Checks a partition's place: on the disk, past the table, inside `within` where given.
    auto place_problem = [&](const std::string& what, uint64_t start, uint64_t count, uint64_t low,
                             uint64_t high) -> bool {
        if (count == 0) {
            problem = what + " has no sectors";
        } else if (start < low || start + count > high) {
            problem =
                what + " runs from sector " + std::to_string(start) + " to " +
                std::to_string(start + count) + ", outside " +
                (high == disk_sectors ? "the disk's " + std::to_string(disk_sectors)
                                      : "its extended partition's sectors " + std::to_string(low) +
                                            " to " + std::to_string(high));
        } else {
            return false;
        }
        return true;
    };
    layout.partitioned = true;
    std::vector<DiskPart> primaries;
    const DiskPart* extended = nullptr;
    DiskPart extended_part;
    for (int i = 0; i < 4; ++i) {
        const Slot slot = slot_at(first, i);
        if (slot.status != 0x00 && slot.status != 0x80) {
            problem = "its partition table's entry " + std::to_string(i + 1) +
                      " has the status byte " + hex(slot.status) + "h (00h or 80h are possible)";
            return false;
        }
        if (slot.type == 0) {
            continue;
        }
        if (slot.type == 0xEE) {
            problem = "it has a GUID partition table (GPT), which this program does not read";
            return false;
        }
        DiskPart part;
        part.number = i + 1;
        part.type = slot.type;
        part.offset = slot.start * sector;
        part.length = static_cast<uint64_t>(slot.count) * sector;
        if (place_problem("partition " + std::to_string(part.number), slot.start, slot.count, 1,
                          disk_sectors)) {
            return false;
        }
        if (is_extended(slot.type)) {
            if (extended != nullptr) {
                problem = "it has two extended partitions";
                return false;
            }
            extended_part = part;
            extended = &extended_part;
        }
        primaries.push_back(part);
    }
    for (size_t a = 0; a < primaries.size(); ++a) {
        for (size_t b = a + 1; b < primaries.size(); ++b) {
            const DiskPart& x = primaries[a];
            const DiskPart& y = primaries[b];
            if (x.offset < y.offset + y.length && y.offset < x.offset + x.length) {
                problem = "its partitions " + std::to_string(x.number) + " and " +
                          std::to_string(y.number) + " overlap";
                return false;
            }
        }
    }
    std::vector<DiskPart> logicals;
    if (extended != nullptr) {
        const uint64_t base = extended->offset / sector;
        const uint64_t end = base + extended->length / sector;
        std::set<uint64_t> met;
        uint64_t record = base;
        uint8_t table[sector];
        for (;;) {
            if (!met.insert(record).second) {
                problem = "its chain of logical partitions loops back to sector " +
                          std::to_string(record);
                return false;
            }
            if (logicals.size() == most_logical) {
                problem =
                    "it has more than " + std::to_string(most_logical) + " logical partitions";
                return false;
            }
            if (!disk.read_at(record * sector, table, sector)) {
                return false;
            }
            if (table[510] != 0x55 || table[511] != 0xAA) {
                problem = "the extended boot record at sector " + std::to_string(record) +
                          " lacks its signature";
                return false;
            }
            const Slot logical = slot_at(table, 0);
            const Slot next = slot_at(table, 1);
            if (logical.type != 0) {
                DiskPart part;
                part.number = 5 + static_cast<int>(logicals.size());
                part.type = logical.type;
                part.logical = true;
                const uint64_t start = record + logical.start;
                part.offset = start * sector;
                part.length = static_cast<uint64_t>(logical.count) * sector;
                if (place_problem("logical partition " + std::to_string(part.number), start,
                                  logical.count, record + 1, end)) {
                    return false;
                }
                for (const DiskPart& other : logicals) {
                    if (part.offset < other.offset + other.length &&
                        other.offset < part.offset + part.length) {
                        problem = "its logical partitions " + std::to_string(other.number) +
                                  " and " + std::to_string(part.number) + " overlap";
                        return false;
                    }
                }
                logicals.push_back(part);
            }
            if (next.type == 0) {
                break;
            }
            if (!is_extended(next.type) || base + next.start >= end) {
                problem = "the extended boot record at sector " + std::to_string(record) +
                          " links to sector " + std::to_string(base + next.start) +
                          ", outside its extended partition";
                return false;
            }
            record = base + next.start;
        }
    }
    // DOS's letters: the first primary FAT partition, the logical ones, the other primary ones.
    char letter = 'C';
    auto give = [&](DiskPart& part) {
        if (is_lettered(part.type) && part.letter == 0 && letter <= 'Z') {
            part.letter = letter++;
        }
    };
    for (DiskPart& part : primaries) {
        if (is_lettered(part.type)) {
            give(part);
            break;
        }
    }
    for (DiskPart& part : logicals) {
        give(part);
    }
    for (DiskPart& part : primaries) {
        give(part);
    }
    for (const DiskPart& part : primaries) {
        if (!is_extended(part.type)) {
            layout.parts.push_back(part);
        }
    }
    layout.parts.insert(layout.parts.end(), logicals.begin(), logicals.end());
    if (layout.parts.empty()) {
        problem = "its partition table holds no partition";
        return false;
    }
    return true;
}

}  // namespace kormix
