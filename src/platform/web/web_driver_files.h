#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "image/memory_driver_files.h"

namespace kormix {

// The driver files of the host that runs the module. Under node they are the files on the disk,
// reached through node's synchronous file calls (the host's `disk` object) as the native program
// reaches them: read and written in place, the backup made beside them, each call's failure told
// as it comes. A page has only the bytes it holds: there they are taken as the run looks names
// up, every open, read, write and copy is the in-memory files' own, and `put_back` hands the
// page what changed once the run is over.
class WebDriverFiles : public DriverFiles {
public:
    WebDriverFiles();
    ~WebDriverFiles() override;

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
    bool locks() const override;
    uint64_t process_id() const override;
    bool process_running(uint64_t id) const override;

    // Whether these are the files on the disk (under node), not a page's.
    bool on_disk() const { return disk_ != nullptr; }

    // Gives a page each file whose bytes changed, over the same file, and each new one (a
    // backup), put in place whole. False when the host could not take one of them; `problem`
    // then names it. On the disk there is nothing left to give.
    bool put_back(std::string& problem);

private:
    // Takes from the page the files of the folder `name` is in that `name` could mean.
    void take_candidates(const std::string& name);
    DriverFiles& inner() { return disk_ ? *disk_ : static_cast<DriverFiles&>(memory_); }
    // Takes the reason of the last failure from the files behind these.
    void note_failure();

    std::unique_ptr<DriverFiles> disk_;  // under node; null on a page
    MemoryDriverFiles memory_;
    std::set<std::string> folders_taken_;
    struct Taken {
        std::vector<uint8_t> bytes;  // as the host gave it
        uint64_t inode = 0;          // of the file in memory, which a copy put in place changes
    };
    std::map<std::string, Taken> taken_;
};

// Under node, a file on the disk opened for input as the native programs open a settings file,
// and read as it comes; null, `error` set, when it cannot be opened or is a folder (EISDIR).
std::unique_ptr<ByteSource> open_disk_input(const std::string& path, int& error);

}  // namespace kormix
