#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kormix {

// What tells one file from another whatever its name: a rename, a new link or a symbolic link
// put in its place shows as another identity. `length` is the file's size when it was looked at.
struct FileIdentity {
    uint64_t device{};
    uint64_t inode{};
    uint64_t length{};
    // The permission bits, so that a copy may be read by whoever may read the file.
    uint32_t permissions = 0600;

    bool same_file(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// A driver file opened at its start, for reading and writing, or for reading only (where every
// write fails).
class DriverFile {
public:
    virtual ~DriverFile() = default;
    // Reads up to `length` bytes; the count read (0 at the end), or -1 on an error.
    virtual long read(uint8_t* buffer, size_t length) = 0;
    // Writes `length` bytes; the count written (less on a short write), or -1 on an error.
    virtual long write(const uint8_t* buffer, size_t length) = 0;
    // Makes what was written durable.
    virtual bool sync() = 0;
    virtual bool close() = 0;
    // The next read or write begins `offset` bytes from the start of the file.
    virtual bool seek(uint64_t offset) = 0;
    bool rewind() { return seek(0); }
    // The identity of the file that is open, from the open file itself rather than its name.
    virtual bool identify(FileIdentity& identity) = 0;
    // Takes an exclusive advisory lock on the file without waiting, held until the file is
    // closed, so that two runs never change one driver at once. False when it cannot be had:
    // error() is EWOULDBLOCK when another open of the file holds it.
    virtual bool lock() = 0;

    // The system's error number for the last operation that failed or came short.
    int error() const { return error_; }

protected:
    int error_ = 0;
};

// What a name stands for, looked at through links and without opening it.
enum class NameKind { missing, regular, folder, other };
struct NameStatus {
    NameKind kind = NameKind::missing;
    // The entry looked at: the name itself, or else the entry of its folder that differs from it
    // only in letter case, as on DOS media.
    std::string path;
    FileIdentity identity;  // of what is there
    int error = 0;          // why it could not be looked at, when that was not its absence
};

// The file system as the driver file steps see it.
class DriverFiles {
public:
    virtual ~DriverFiles() = default;
    // Looks `name` up as a driver file: a regular file that opens for reading; anything else of
    // that name is not opened at all. On success, the path of the file that was found, which may
    // differ from `name` in letter case.
    virtual std::optional<std::string> find(const std::string& name) = 0;
    // Opens an existing regular file for reading and writing at its start, never creating or
    // truncating it; null when that fails.
    virtual std::unique_ptr<DriverFile> open_read_write(const std::string& path) = 0;
    // Opens an existing regular file for reading only, so that a view of a file that may not be
    // written works and cannot change it; null when that fails.
    virtual std::unique_ptr<DriverFile> open_read_only(const std::string& path) = 0;
    // Opens a file that has just been opened for writing a second time, to take its lock and
    // hold it through the dialogue; where a file system locks only files open for writing, this
    // one is too, yet it blocks no signal while it is open. Null when that fails.
    virtual std::unique_ptr<DriverFile> open_to_lock(const std::string& path) {
        return open_read_only(path);
    }
    // What `name` stands for now: the name itself, or else the entry of its folder that differs
    // from it only in letter case (the first in byte order), as on DOS media. Only a name that is
    // not there as written has its folder listed.
    virtual NameStatus look_at(const std::string& name);
    // What `name` itself stands for, its folder never listed: nothing (an empty path) when no
    // entry has that name.
    virtual NameStatus look_at_exactly(const std::string& name) = 0;
    // Makes a new regular file at `path`, open for writing only, with the permission bits
    // `permissions` where the system has them; never one that is there already (EEXIST then).
    // Null when that fails.
    virtual std::unique_ptr<DriverFile> create_new(const std::string& path,
                                                   uint32_t permissions) = 0;
    // Gives the file `from` the name `to` at once, in place of whatever had that name; both lie
    // in one folder.
    virtual bool rename_over(const std::string& from, const std::string& to) = 0;
    // Removes the name `path` (a file this run made, or a stale one of its own making).
    virtual bool remove(const std::string& path) = 0;
    // Makes the entries of the folder `path` lies in durable, so that a rename there survives a
    // crash.
    virtual bool flush_folder(const std::string& path) = 0;
    // The names in `folder` (a path ending in its separator, or "" for the current folder).
    virtual std::vector<std::string> folder_names(const std::string& folder) = 0;
    // Whether lock() keeps other runs out here; false where the system offers no lock, and then
    // a run leaves what another may be making alone.
    virtual bool locks() const { return true; }
    // This process's number, kept in a save's journal, and whether the process of a number still
    // runs (true where that cannot be told): a journal whose writer runs is a save in progress,
    // not one that ended in the middle.
    virtual uint64_t process_id() const = 0;
    virtual bool process_running(uint64_t id) const = 0;
    // What to say after the name of a file the run made at `path` (a backup) where it does not
    // lie beside the driver as the name suggests; nothing where it does.
    virtual std::string place_note(const std::string& /*path*/) { return {}; }

    // Why the last find, open, create, rename, removal or flush that failed did so: the system's
    // error number (ENOENT when nothing of that name exists) and the path it concerns. When the
    // name was there but is no regular file, last_error_kind says what it is ("a FIFO") and
    // last_error is 0.
    int last_error() const { return last_error_; }
    const std::string& last_error_path() const { return last_error_path_; }
    const std::string& last_error_kind() const { return last_error_kind_; }

protected:
    // Why a path is not taken as a driver file: the system's error number, or, where it is there
    // but no regular file, what it is instead ("a FIFO").
    struct Refusal {
        int error = 0;
        std::string kind;
    };
    // find() for a system whose names differ by letter case: `opens(path)` tries one path and
    // says why it is no regular file that opens for reading, or nothing when it is one. The name
    // as written is tried first, then the entries of its folder that differ from it only in
    // letter case; when none is taken, the first reason other than absence is the one noted, as
    // the one worth telling.
    std::optional<std::string> find_by_letter_case(
        const std::string& name,
        const std::function<std::optional<Refusal>(const std::string&)>& opens);

    void note_error(int number, const std::string& path) {
        last_error_ = number;
        last_error_path_ = path;
        last_error_kind_.clear();
    }
    void note_not_regular(const std::string& path, const std::string& kind) {
        last_error_ = 0;
        last_error_path_ = path;
        last_error_kind_ = kind;
    }

private:
    int last_error_{};  // set by every failure before it is read
    std::string last_error_path_;
    std::string last_error_kind_;
};

}  // namespace kormix
