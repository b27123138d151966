#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disk_image/byte_device.h"
#include "disk_image/container.h"
#include "disk_image/disk_layout.h"
#include "image/driver_files.h"

namespace kormix {

// Whether another program holds an image open the way an emulator does.
enum class ImageHold { free, held, unknown };

// What a platform lends the image's files beside its plain file calls.
struct ImageServices {
    // Whether another program (an emulator) holds the image at `path`.
    std::function<ImageHold(const std::string& path)> holder;
    // The disk inside a container that only a library reads (qcow2, a dynamic VHD), `format`
    // being the library's name for it; null, with `problem` saying why, when it cannot be had.
    // Left empty where this build has no such library.
    std::function<std::unique_ptr<ByteDevice>(const std::string& path, const std::string& format,
                                              bool writable, std::string& problem)>
        open_container;
};

// What the command line says of the image.
struct ImageChoice {
    std::string image;                  // the image file, as the host's files name it
    std::optional<int> partition;       // --partition N
    std::optional<std::string> driver;  // the driver's path inside, when it is given
    bool writing = true;                // whether the run may write the driver
};

// A driver found inside an image.
struct FoundDriver {
    std::string path;  // as DOS shows it: "C:\ACAD\KXDRV.COM"
    uint64_t size = 0;
    uint16_t signature = 0;
    int partition = 0;  // where the path has no drive letter on a partitioned disk: its number
};

// The files inside a FAT12, FAT16 or FAT32 disk image, for the driver file steps: the driver is
// a file of the image, found by its DOS path, read and written in place over the host's own
// file calls (`host`), so every platform has them. Only the bytes of the file's own clusters are
// ever written; a write whose bytes lie in more than one place of the image goes through a
// rollback journal beside the image. The image file's own lock is the driver's. Files the run
// makes beside the driver (a backup) are made beside the image instead, outside it.
class ImageDriverFiles : public DriverFiles {
public:
    ImageDriverFiles(DriverFiles& host, ImageChoice choice, ImageServices services);
    ~ImageDriverFiles() override;

    // Opens the image and reads its container and partition table, chooses the volume a path
    // with no drive letter is looked up in, and deals with a journal that a save cut short left
    // beside it: puts the old bytes back, or drops a journal the image does not need, each said
    // in `notes`. False, with `problem`, when the image cannot be used: nothing is written then.
    bool prepare(std::string& problem, std::vector<std::string>& notes);

    // Every driver file of the image (of the chosen partition only, where one is chosen), volume
    // by volume, a folder's own before those of the folders in it, each in the folder's order;
    // what could not be read in `problems`.
    std::vector<FoundDriver> find_drivers(std::vector<std::string>& problems);

    // The last check of the image that a file or folder failed, in words, with the advice to
    // check the image; empty when none did.
    const std::string& damage() const { return damage_; }

    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override;
    std::unique_ptr<DriverFile> open_to_lock(const std::string& path) override;
    NameStatus look_at(const std::string& name) override;
    NameStatus look_at_exactly(const std::string& name) override;
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override;
    bool rename_over(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool flush_folder(const std::string& path) override;
    std::vector<std::string> folder_names(const std::string& folder) override;
    bool locks() const override { return host_.locks(); }
    uint64_t process_id() const override { return host_.process_id(); }
    bool process_running(uint64_t id) const override { return host_.process_running(id); }
    std::string place_note(const std::string& path) override;

    // The name beside the image that a file the run makes at `path` is given.
    std::string outside_name(const std::string& path) const;

private:
    class File;
    struct Disk;
    struct Resolved;
    enum class Access { read_write, read_only, lock };

    std::unique_ptr<Disk> open_disk(Access access, std::string& problem, int& error);
    Resolved resolve(Disk& disk, const std::string& name);
    std::unique_ptr<DriverFile> open_inside(const std::string& path, Access access);
    bool inside(const std::string& path) const { return drivers_.count(path) != 0; }
    bool choose_part(std::string& problem);
    bool recover(Disk& disk, std::string& problem, std::vector<std::string>& notes);
    std::string damaged(const std::string& what, const std::string& problem);
    static FileIdentity identity_of(const Disk& disk, const Resolved& found);
    std::string held_text() const;

    DriverFiles& host_;
    ImageChoice choice_;
    ImageServices services_;
    Container container_;
    std::unique_ptr<ByteDevice> library_device_;  // a library's disk, kept for the whole run
    DiskLayout layout_;
    size_t default_part_ = 0;        // of layout_.parts: where a path with no letter is looked up
    std::set<std::string> drivers_;  // the paths find gave: files inside the image
    std::string damage_;
};

}  // namespace kormix
