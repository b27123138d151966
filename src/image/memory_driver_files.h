#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// Driver files held in memory, for tests and fuzzing. Every operation can be told to fail, so the
// driver file steps' handling of each failure can be shown without touching a disk.
class MemoryDriverFiles : public DriverFiles {
public:
    struct Faults {
        bool find = false;   // the existence test finds nothing
        int fail_open = 0;   // the n-th open for reading and writing fails (1 load, 2 save)
        bool read = false;   // reads fail
        bool write = false;  // writes fail, writing nothing
        bool short_write =
            false;           // writes put half their bytes (rounded up), then report the count
        bool stall = false;  // every write after the first puts nothing and reports 0, no error
        bool sync = false;   // the flush to disk fails
        int fail_close = 0;  // the n-th close fails (1 load, 2 save)
        // The n-th operation, counting opens, every operation on an open file (a backup's copy
        // too) and each step of a backup (its temporary file made, its rename, the folder's flush)
        // from 1, fails once; the ones after it succeed again.
        int fail_operation = 0;
        int error = EIO;              // the error number every failure above reports
        bool read_only_open = false;  // opens for reading only fail
        bool copy = false;            // a backup's temporary file (not a journal) cannot be made
        bool rename = false;          // a rename fails
        bool remove = false;          // a removal fails, leaving the file
        bool flush_folder = false;    // the folder's flush fails
        int lock_error = 0;           // when not 0, every lock fails with this error number
    };

    // Folders are the parts of a path up to its last '/'. Each call makes a new file, with an
    // identity of its own, even where it replaces one of the same name.
    void add_file(const std::string& path, std::vector<uint8_t> bytes, bool readable = true,
                  bool writable = true);
    // A folder, or another kind of entry that is no regular file (a FIFO, a device), of that name.
    void add_folder(const std::string& path);
    void add_special(const std::string& path, const std::string& kind);
    // A second name for the file of the first (a link): the same file, the same identity.
    void add_link(const std::string& link, const std::string& target);
    // Another program's write: new contents for the same file.
    void change_file(const std::string& path, std::vector<uint8_t> bytes);
    // Another program's rename: the file goes under a new name, keeping its identity.
    void rename_file(const std::string& from, const std::string& to);
    // Another program takes the lock on the file and keeps it.
    void lock_elsewhere(const std::string& path);
    const std::vector<uint8_t>& contents(const std::string& path) const;
    bool has_file(const std::string& path) const { return files_.count(path) != 0; }
    uint64_t inode_of(const std::string& path) const { return files_.at(path)->inode; }
    // Every name there is, for a test that no file was left behind.
    std::vector<std::string> names() const;

    Faults faults;
    // Called at each open for reading and writing, before it is done, with its number from 1.
    std::function<void(int open_number)> before_open;
    // Called as a backup's copy is complete (its file closed; not a save's journal), before it is
    // renamed into place: where another program may step in.
    std::function<void()> before_copy_in_place;
    // Called at each read of an open file, before it is done: where another program may cut the
    // file short after its length was looked at.
    std::function<void()> before_read;
    int opens() const { return opens_; }
    int writes() const { return writes_; }
    int operations() const { return operations_; }
    int read_only_opens() const { return read_only_opens_; }

    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override;
    NameStatus look_at_exactly(const std::string& name) override;
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override;
    bool rename_over(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool flush_folder(const std::string& path) override;
    std::vector<std::string> folder_names(const std::string& folder) override;
    bool locks() const override { return takes_locks; }
    uint64_t process_id() const override { return process_number; }
    bool process_running(uint64_t id) const override { return running.count(id) != 0; }

    // Whether lock() keeps other runs out, as on a system without locks when false.
    bool takes_locks = true;
    // This process's number, and the numbers of the processes that run beside it.
    uint64_t process_number = 100;
    std::set<uint64_t> running{100};

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        bool readable = true;
        bool writable = true;
        uint64_t inode{};
        std::string kind;  // empty for a regular file, else what it is ("a folder")
        uint32_t permissions = 0644;
    };
    class File;

    bool fails_now() { return ++operations_ == faults.fail_operation; }
    std::shared_ptr<Entry> entry_of(const std::string& path) const;
    std::vector<std::string> entries_in(const std::string& folder) const;

    std::map<std::string, std::shared_ptr<Entry>> files_;
    std::set<uint64_t> locks_;
    uint64_t last_inode_{};  // each file gets the next, so that none has 0
    int opens_ = 0;
    int closes_ = 0;
    int writes_ = 0;
    int operations_ = 0;
    int read_only_opens_ = 0;
};

}  // namespace kormix
