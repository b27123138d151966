#pragma once

// Disk images made at test time with Debian's tools (dosfstools, mtools, fdisk, qemu-utils), in
// a folder of the test's own: the images the tests of disk_image/ and of --image run on.
#include <cstdint>
#include <string>
#include <vector>

namespace kormix::testing {

// The path of an installed tool, looked for on the PATH and then in /usr/sbin and /sbin (where
// mkfs.fat and fsck.fat are); empty when it is not installed.
std::string tool_path(const std::string& name);
// Whether all of `names` are installed; when not, `missing` names the first that is not.
bool tools_installed(const std::vector<std::string>& names, std::string& missing);

// Runs the tool `name` in `folder` with `args`; its standard output. Throws, with what it said,
// when it does not end with status 0.
std::string run_tool(const std::string& folder, const std::string& name,
                     const std::vector<std::string>& args, const std::string& input = "");

// A FAT volume of a raw disk image, as mtools names it: "-i", IMAGE@@OFFSET.
struct RawVolume {
    std::string image;    // a raw disk
    uint64_t offset = 0;  // the volume's first byte
    uint64_t length = 0;

    std::string mtools_image() const;
};

// A whole file read at once: an image of tens of megabytes, in one read.
std::vector<uint8_t> read_whole(const std::string& path);

// Makes a raw image of `bytes` bytes (sparse) in `folder`.
void make_sparse_file(const std::string& path, uint64_t bytes);
// Writes `sfdisk`'s script to the image's partition table; the partitions, each as a volume
// (offset and length in bytes), in Linux's order.
std::vector<RawVolume> partition(const std::string& folder, const std::string& image,
                                 const std::string& script);
// Formats a volume with mkfs.fat, `options` being its own (-F 16 -s 4).
void format_volume(const std::string& folder, const RawVolume& volume,
                   const std::vector<std::string>& options);

// mtools on the volume: copies a file in (`to` is a path on the volume, "ACAD/KXDRV.COM"),
// makes a folder, removes a file, copies a file out.
void put_file(const std::string& folder, const RawVolume& volume, const std::vector<uint8_t>& bytes,
              const std::string& to);
void make_folder(const std::string& folder, const RawVolume& volume, const std::string& path);
void delete_file(const std::string& folder, const RawVolume& volume, const std::string& path);
std::vector<uint8_t> get_file(const std::string& folder, const RawVolume& volume,
                              const std::string& path);

// The clusters of a file's chain, as mtools shows them (mshowfat).
std::vector<uint32_t> file_clusters(const std::string& folder, const RawVolume& volume,
                                    const std::string& path);

// fsck.fat -n on the volume cut out of its image with dd: empty when it finds nothing wrong,
// else what it said.
std::string check_volume(const std::string& folder, const RawVolume& volume);

// The disk inside an image of another container, as a raw image beside it (qemu-img convert);
// a fixed VHD without its footer.
std::string raw_disk_of(const std::string& folder, const std::string& image,
                        const std::string& format);

}  // namespace kormix::testing
