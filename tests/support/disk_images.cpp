/*
 * Makes FAT disk images and looks inside them by running command-line tools as child processes.
 * run_tool is the centre: it finds the program, runs it in the caller's folder and turns a
 * non-zero status into an exception. An image can start as a sparse file, get a partition table,
 * and then be formatted and filled through the RawVolume values that partition returns. A
 * RawVolume is just a path and a byte range, so nothing stays open between calls and the steps
 * share their state through the image on disk.
 */
#include "support/disk_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "support/program_run.h"

namespace kormix::testing {

namespace {

// mtools checks a volume's geometry against the BIOS's idea of a disk; a hard disk's volume at
// an offset has none.
const Environment mtools_environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLS_NO_VFAT", nullptr}};

// One counter serves all the base names, so "put.1" may be followed by "got.2" and no name comes
// twice in a process. No file is created here.
std::string temporary_name(const std::string& folder, const std::string& base) {
    static int count = 0;
    return folder + "/" + base + "." + std::to_string(++count);
}

}  // namespace

std::string tool_path(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty element of PATH stands for the current folder, as a shell reads it:
        // "/opt::/bin" also tries "./name".
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool tools_installed(const std::vector<std::string>& names, std::string& missing) {
    for (const std::string& name : names) {
        if (tool_path(name).empty()) {
            missing = name;
            return false;
        }
    }
    return true;
}

std::string run_tool(const std::string& folder, const std::string& name,
                     const std::vector<std::string>& args, const std::string& input) {
    const std::string path = tool_path(name);
    if (path.empty()) {
        throw std::runtime_error(name + " is not installed");
    }
    const ProgramOutcome outcome = run_program(path, args, folder, input, mtools_environment);
    if (outcome.status != 0) {
        std::string line = name;
        for (const std::string& arg : args) {
            line += " " + arg;
        }
        throw std::runtime_error(line + ": status " + std::to_string(outcome.status) + "\n" +
                                 outcome.out + outcome.err);
    }
    return outcome.out;
}

std::string RawVolume::mtools_image() const {
    return image + "@@" + std::to_string(offset);
}

std::vector<uint8_t> read_whole(const std::string& path) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::filesystem::file_size(path)));
    std::ifstream in(path, std::ios::binary);
    // A short read sets the stream's fail bit and so throws, rather than returning a tail of
    // zeros. An empty file gives an empty vector.
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

void make_sparse_file(const std::string& path, uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The file was truncated on opening, so ftruncate extends it from nothing and the whole length
    // reads as zeros without taking up blocks.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot make " + path);
    }
    ::close(fd);
}

std::vector<RawVolume> partition(const std::string& folder, const std::string& image,
                                 const std::string& script) {
    run_tool(folder, "sfdisk", {"--quiet", "--no-reread", "--no-tell-kernel", image}, script);
    // The table is read back because a script may leave starts and sizes to sfdisk; the JSON holds
    // what it settled on.
    const nlohmann::json table = nlohmann::json::parse(run_tool(folder, "sfdisk", {"-J", image}));
    std::vector<RawVolume> volumes;
    for (const auto& part : table["partitiontable"]["partitions"]) {
        const uint64_t start = part["start"].get<uint64_t>();
        const uint64_t size = part["size"].get<uint64_t>();
        // sfdisk counts in sectors of 512 bytes, a RawVolume in bytes: a start of 2048 becomes the
        // offset 1048576.
        volumes.push_back(RawVolume{image, start * 512, size * 512});
    }
    return volumes;
}

void format_volume(const std::string& folder, const RawVolume& volume,
                   const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    // mkfs.fat takes the offset in sectors but the length in KiB: offset 1048576 is passed as
    // 2048, length 33554432 as 32768. The length rounds down, so 63 sectors (31.5 KiB) are
    // formatted as 31.
    if (volume.offset != 0) {
        args.insert(args.end(), {"--offset", std::to_string(volume.offset / 512)});
    }
    args.push_back(volume.image);
    args.push_back(std::to_string(volume.length / 1024));
    run_tool(folder, "mkfs.fat", args);
}

void put_file(const std::string& folder, const RawVolume& volume, const std::vector<uint8_t>& bytes,
              const std::string& to) {
    const std::string source = temporary_name(folder, "put");
    write_file(source, bytes);
    // "::" marks a path on the image given with -i, as against one on the host. -o overwrites an
    // existing file without asking, as nobody is there to answer a prompt.
    run_tool(folder, "mcopy", {"-o", "-i", volume.mtools_image(), source, "::" + to});
    std::filesystem::remove(source);
}

void make_folder(const std::string& folder, const RawVolume& volume, const std::string& path) {
    run_tool(folder, "mmd", {"-i", volume.mtools_image(), "::" + path});
}

void delete_file(const std::string& folder, const RawVolume& volume, const std::string& path) {
    run_tool(folder, "mdel", {"-i", volume.mtools_image(), "::" + path});
}

std::vector<uint8_t> get_file(const std::string& folder, const RawVolume& volume,
                              const std::string& path) {
    const std::string target = temporary_name(folder, "got");
    run_tool(folder, "mcopy", {"-n", "-i", volume.mtools_image(), "::" + path, target});
    std::vector<uint8_t> bytes = read_file(target);
    std::filesystem::remove(target);
    return bytes;
}

std::vector<uint32_t> file_clusters(const std::string& folder, const RawVolume& volume,
                                    const std::string& path) {
    // "::/ACAD/KXDRV.COM <5> <8-15>"
    const std::string shown =
        run_tool(folder, "mshowfat", {"-i", volume.mtools_image(), "::" + path});
    std::vector<uint32_t> clusters;
    size_t at = 0;
    // Each <...> holds one cluster or an inclusive range, so "<5> <8-15>" gives 5 and then 8 to
    // 15, nine clusters in the order shown. Text without a '<' gives an empty list.
    while ((at = shown.find('<', at)) != std::string::npos) {
        const size_t end = shown.find('>', at);
        const std::string range = shown.substr(at + 1, end - at - 1);
        const size_t dash = range.find('-');
        const uint32_t first = static_cast<uint32_t>(std::stoul(range.substr(0, dash)));
        const uint32_t last = dash == std::string::npos
                                  ? first
                                  : static_cast<uint32_t>(std::stoul(range.substr(dash + 1)));
        for (uint32_t c = first; c <= last; ++c) {
            clusters.push_back(c);
        }
        at = end;
    }
    return clusters;
}

std::string check_volume(const std::string& folder, const RawVolume& volume) {
    const std::string cut = temporary_name(folder, "volume");
    // The two iflag values make skip and count bytes, while bs stays the size of one copy; a
    // volume need not start on a whole megabyte.
    run_tool(folder, "dd",
             {"if=" + volume.image, "of=" + cut, "bs=1M", "iflag=skip_bytes,count_bytes",
              "skip=" + std::to_string(volume.offset), "count=" + std::to_string(volume.length),
              "status=none", "conv=sparse"});
    // Called directly rather than through run_tool, since a non-zero status is a result to hand
    // back here, not an exception.
    const ProgramOutcome outcome = run_program(tool_path("fsck.fat"), {"-n", cut}, folder, "");
    std::filesystem::remove(cut);
    return outcome.status == 0 ? std::string() : outcome.out + outcome.err;
}

std::string raw_disk_of(const std::string& folder, const std::string& image,
                        const std::string& format) {
    const std::string raw = temporary_name(folder, "raw");
    if (format == "fixed-vhd") {
        // A fixed VHD is the raw disk followed by a footer of 512 bytes, so a file of 1049088
        // bytes yields a disk of 1048576.
        const uint64_t size = std::filesystem::file_size(image);
        run_tool(folder, "dd",
                 {"if=" + image, "of=" + raw, "bs=1M", "iflag=count_bytes",
                  "count=" + std::to_string(size - 512), "status=none", "conv=sparse"});
    } else {
        run_tool(folder, "qemu-img", {"convert", "-f", format, "-O", "raw", image, raw});
    }
    return raw;
}

}  // namespace kormix::testing
