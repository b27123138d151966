/*
 * Decides from a file's first bytes, last bytes and size how its disk is to be reached. Signatures
 * at the start are tried before those at the end, and a file that matches none is taken as a raw
 * disk. The order matters for a dynamic VHD, whose leading footer copy settles the case before its
 * trailing one is looked at. Multi-byte numbers are read as big-endian.
 */
#include "disk_image/container.h"

#include <cstring>

namespace kormix {

namespace {

constexpr size_t footer_size = 512;

uint32_t big_endian_32(const uint8_t* bytes) {
    // The casts come before the shifts because a byte of 0x80 or more, promoted to a signed int,
    // would not fit after moving 24 places. Bytes 00 00 02 00 give 512.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

uint64_t big_endian_64(const uint8_t* bytes) {
    return (static_cast<uint64_t>(big_endian_32(bytes)) << 32) | big_endian_32(bytes + 4);
}

bool starts_with(const uint8_t* bytes, const char* text) {
    // The text's NUL is not compared, so `bytes` needs only as many readable bytes as the text has
    // characters.
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// A VHD footer: its cookie, and a checksum that is the one's complement of the sum of its bytes
// with the checksum's own taken as zero.
bool is_vhd_footer(const uint8_t* footer) {
    if (!starts_with(footer, "conectix")) {
        return false;
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < footer_size; ++i) {
        sum += (i >= 64 && i < 68) ? 0 : footer[i];
    }
    return ~sum == big_endian_32(footer + 64);
}

Container unsupported(const char* name) {
    Container container;
    container.kind = Container::Kind::unsupported;
    container.name = name;
    return container;
}

Container library(const char* name, const char* format) {
    Container container;
    container.kind = Container::Kind::library;
    container.name = name;
    container.format = format;
    return container;
}

}  // namespace

// `first` must offer 512 readable bytes, since a matching cookie there leads to a checksum over
// the whole footer. `last` is read only once the size shows there is room for what is looked for.
Container identify_container(const uint8_t* first, const uint8_t* last, uint64_t file_size) {
    // A dynamic or differencing VHD begins with a copy of its footer.
    if (is_vhd_footer(first)) {
        const uint32_t type = big_endian_32(first + 60);
        if (type == 3) {
            return library("a dynamic VHD", "vpc");
        }
        return unsupported(type == 4 ? "a differencing VHD" : "a VHD of an unknown type");
    }
    if (starts_with(first, "QFI\xfb")) {
        const uint32_t version = big_endian_32(first + 4);
        return version >= 2 ? library("qcow2", "qcow2") : unsupported("qcow (version 1)");
    }
    static const struct {
        size_t offset;
        const char* magic;
        const char* name;
    } others[] = {
        {0, "QED", "QED"},
        {0, "KDMV", "VMDK"},
        {0, "# Disk DescriptorFile", "a VMDK descriptor"},
        {0, "vhdxfile", "VHDX"},
        {0, "WithoutFreeSpace", "a Parallels disk"},
        {0, "WithouFreSpacExt", "a Parallels disk"},
        {0, "LUKS\xba\xbe", "a LUKS encrypted disk"},
        {64, "\x7f\x10\xda\xbe", "VDI"},
    };
    for (const auto& other : others) {
        if (starts_with(first + other.offset, other.magic)) {
            return unsupported(other.name);
        }
    }
    // Two footer lengths are required, so at least 512 bytes of disk stand before the footer.
    if (file_size >= 2 * footer_size && is_vhd_footer(last)) {
        const uint32_t type = big_endian_32(last + 60);
        if (type != 2) {
            return unsupported("a VHD whose footer does not say it is fixed");
        }
        Container container;
        container.kind = Container::Kind::fixed_vhd;
        container.name = "a fixed VHD";
        const uint64_t data = file_size - footer_size;
        const uint64_t current = big_endian_64(last + 48);
        // The smaller size wins, which keeps the disk clear of the footer. In a file of 10240
        // bytes, 9728 precede it: a stated size of 9216 is kept, while 20000 is cut to 9728.
        container.disk_size = current < data ? current : data;
        return container;
    }
    if (file_size >= footer_size && starts_with(last, "koly")) {
        return unsupported("a DMG");
    }
    Container container;
    container.name = "a raw disk";
    container.disk_size = file_size;
    return container;
}

}  // namespace kormix
