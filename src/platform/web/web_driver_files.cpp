#include "platform/web/web_driver_files.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/console_input.h"
#include "image/name_lookup.h"
#include "platform/web/web_host.h"

// The host's disk calls, each a synchronous call of node's file API. A failure is -1 (or 0 for
// the calls that answer whether), with node's error code left in host.errno. Paths go as bytes.

// clang-format off
EM_JS(int, kormix_disk_offered, (), {
    return Module.kormixHost && Module.kormixHost.disk ? 1 : 0;
});

// The name is cut to `capacity` bytes with its ending NUL, while the result is the length of the
// uncut code. A failure that left no code counts as EIO.
EM_JS(int, kormix_disk_error, (char* name, size_t capacity), {
    const code = String(Module.kormixHost.errno || 'EIO');
    stringToUTF8(code, name, capacity);
    return code.length;
});

// 0 a regular file, 1 a folder, 2 a FIFO, 3 a character device, 4 a block device, 5 a socket, 6
// anything else; then its size, device and inode (each as two 32-bit halves) and permissions.
EM_JS(int, kormix_disk_examine, (int fd, const char* path, size_t path_length, double* status), {
    const disk = Module.kormixHost.disk;
    const got = path ? disk.stat(HEAPU8.slice(path, path + path_length)) : disk.fstat(fd);
    if (!got) {
        // Zero means failure here, unlike the transfer and open calls, and `status` is then left
        // as it was.
        return 0;
    }
    const values = [got.kind, got.size, got.devHigh, got.devLow, got.inoHigh, got.inoLow, got.mode];
    for (let i = 0; i < values.length; ++i) {
        // `status` is a byte address and HEAPF64 counts in 8-byte doubles, hence the shift by 3.
        // The caller must provide room for seven doubles, in the order that examine reads them.
        HEAPF64[(status >> 3) + i] = values[i];
    }
    return 1;
});

// The path comes with its length and need not end in NUL; slice hands the host a copy of just
// those bytes.
EM_JS(int, kormix_disk_present, (const char* path, size_t path_length), {
    return Module.kormixHost.disk.present(HEAPU8.slice(path, path + path_length)) ? 1 : 0;
});

// The block returned is allocated here and belongs to the caller, who must free it. `length` is
// set only on success.
EM_JS(uint8_t*, kormix_disk_list, (const char* path, size_t path_length, size_t* length), {
    const bytes = Module.kormixHost.disk.list(HEAPU8.slice(path, path + path_length));
    if (!bytes) {
        // Null stands for a folder that could not be listed. An empty one still gives a block,
        // since at least one byte is allocated, with a length of 0.
        return 0;
    }
    const at = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, at);
    HEAPU32[length >> 2] = bytes.length;
    return at;
});

// how: 0 for reading, 1 for reading and writing, 2 a new file for writing with `mode`.
EM_JS(int, kormix_disk_open, (const char* path, size_t path_length, int how, int mode), {
    return Module.kormixHost.disk.open(HEAPU8.slice(path, path + path_length), how, mode);
});

// Moves bytes at an explicit offset and returns how many, or a negative number on failure. Offset
// and count are doubles because JavaScript numbers hold integers exactly up to 2^53, so a position
// beyond 4 GiB passes unharmed.
EM_JS(double, kormix_disk_transfer, (int write, int fd, uint8_t* buffer, size_t length, double offset), {
    const disk = Module.kormixHost.disk;
    if (write) {
        // subarray is a view of the program's memory, not a copy, so the host writes straight from
        // the caller's buffer.
        return disk.writeAt(fd, HEAPU8.subarray(buffer, buffer + length), offset);
    }
    const got = disk.readAt(fd, length, offset);
    if (typeof got === 'number') {
        // readAt answers with a number when it fails and with the bytes themselves when it
        // succeeds; only the latter are copied into the buffer.
        return got;
    }
    HEAPU8.set(got, buffer);
    return got.length;
});

// call: 0 the data's flush to disk, 1 close.
EM_JS(int, kormix_disk_file_call, (int call, int fd), {
    const disk = Module.kormixHost.disk;
    return call === 0 ? disk.sync(fd) : disk.close(fd);
});

// A file for input, opened and read as a settings file natively is: the open of a FIFO waits for
// its writer, and a read for its bytes, while node goes on taking signals.
EM_ASYNC_JS(int, kormix_disk_open_input, (const char* path, size_t path_length), {
    return await Module.kormixHost.disk.openInput(HEAPU8.slice(path, path + path_length));
});

EM_ASYNC_JS(int, kormix_disk_read_input, (int fd, uint8_t* buffer, size_t capacity), {
    const got = await Module.kormixHost.disk.readInput(fd, capacity);
    if (!got) {
        return -1;
    }
    HEAPU8.set(got, buffer);
    return got.length;
});

// This process's number (0 where the host has no processes), or whether the process `id` runs.
EM_JS(double, kormix_disk_process, (double id), {
    const disk = Module.kormixHost.disk;
    return id < 0 ? disk.processId() : (disk.processRunning(id) ? 1 : 0);
});

// call: 0 rename `path` over `other`, 1 remove `path`, 2 flush the folder of `path`.
EM_JS(int, kormix_disk_name_call, (int call, const char* path, size_t path_length, const char* other, size_t other_length), {
    const disk = Module.kormixHost.disk;
    const name = HEAPU8.slice(path, path + path_length);
    if (call === 0) {
        // `other` is read for a rename alone; the two remaining calls work on `path` and ignore
        // it.
        return disk.rename(name, HEAPU8.slice(other, other + other_length));
    }
    return call === 1 ? disk.unlink(name) : disk.syncFolder(name);
});
// clang-format on

namespace kormix {

namespace {

// node's error code as this system's number.
int disk_error() {
    // Matched by name because error numbers differ between systems: the host's number for a code
    // need not be the one this C library uses.
    static const struct {
        const char* code;
        int number;
    } codes[] = {
        {"ENOENT", ENOENT},
        {"EACCES", EACCES},
        {"EPERM", EPERM},
        {"EISDIR", EISDIR},
        {"ENOTDIR", ENOTDIR},
        {"EROFS", EROFS},
        {"ENOSPC", ENOSPC},
        {"EIO", EIO},
        {"EBUSY", EBUSY},
        {"ELOOP", ELOOP},
        {"ENAMETOOLONG", ENAMETOOLONG},
        {"EMFILE", EMFILE},
        {"EEXIST", EEXIST},
        {"EFBIG", EFBIG},
        {"EDQUOT", EDQUOT},
        {"EPIPE", EPIPE},
        {"ENOLCK", ENOLCK},
        {"EXDEV", EXDEV},
        {"EINVAL", EINVAL},
        {"EBADF", EBADF},
        {"ETXTBSY", ETXTBSY},
        {"EAGAIN", EAGAIN},
        {"ENOSYS", ENOSYS},
        {"ENOTEMPTY", ENOTEMPTY},
        {"EOPNOTSUPP", EOPNOTSUPP},
        {"ENXIO", ENXIO},
    };
    // Ample for the codes in the table, the longest being ENAMETOOLONG with 12 letters. A longer
    // code would arrive cut off, match nothing and become EIO.
    char code[32] = {};
    kormix_disk_error(code, sizeof code);
    for (const auto& known : codes) {
        if (std::strcmp(code, known.code) == 0) {
            return known.number;
        }
    }
    // A code the table lacks still has to be reported as some failure, so it never turns into 0.
    return EIO;
}

struct DiskStatus {
    int kind = 0;  // 0 a regular file, else what kind_text names
    FileIdentity identity;
};

// Examines the name when `path` is given, and the open descriptor `fd` when it is null. On failure
// `status` keeps its old values and the reason is still to be fetched with disk_error.
bool examine(int fd, const std::string* path, DiskStatus& status) {
    double values[7] = {};
    if (kormix_disk_examine(fd, path ? path->data() : nullptr, path ? path->size() : 0, values) ==
        0) {
        return false;
    }
    // Joins two 32-bit halves, each of which a double holds exactly, where a whole 64-bit inode
    // number could lose its low bits. High 1 and low 2 give 4294967298.
    const auto whole = [](double high, double low) {
        return (static_cast<uint64_t>(high) << 32) | static_cast<uint64_t>(low);
    };
    status.kind = static_cast<int>(values[0]);
    status.identity.length = static_cast<uint64_t>(values[1]);
    status.identity.device = whole(values[2], values[3]);
    status.identity.inode = whole(values[4], values[5]);
    // Keeps the nine permission bits alone: a mode of 0100644 becomes 0644.
    status.identity.permissions = static_cast<uint32_t>(values[6]) & 0777;
    return true;
}

const char* kind_text(int kind) {
    static const char* const kinds[] = {"a folder",       "a FIFO",   "a character device",
                                        "a block device", "a socket", "not a file"};
    // Kinds count from 1 here because 0 is a regular file, so 2 reads kinds[1], "a FIFO". A number
    // outside 1 to 6 gets the general text rather than an index past the table.
    return kind >= 1 && kind <= 6 ? kinds[kind - 1] : "not a file";
}

// A file on the disk, at a position of its own: every read and write is node's at an offset.
class DiskFile : public DriverFile {
public:
    // Takes over the descriptor: from here on this object closes it.
    explicit DiskFile(int fd) : fd_(fd) {}
    // Closes what close() has not closed already; a failure at this point goes unreported, so a
    // caller who needs the result must call close() itself.
    ~DiskFile() override {
        if (fd_ >= 0) {
            kormix_disk_file_call(1, fd_);
        }
    }

    // Goes on after short reads until `length` bytes are there or the file ends, so a count below
    // `length` means the end was reached. A failure gives -1 even when earlier rounds brought
    // bytes, and position_ has then moved past those.
    long read(uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const double got = kormix_disk_transfer(0, fd_, buffer + done, length - done,
                                                    static_cast<double>(position_));
            if (got < 0) {
                error_ = disk_error();
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
            position_ += static_cast<uint64_t>(got);
        }
        return static_cast<long>(done);
    }

    // Repeats short writes until everything is out. Unlike read, a failure after some progress
    // returns the bytes written so far, with error_ set: if 4096 of 10000 bytes went out before
    // the disk failed, the result is 4096. Callers must therefore compare the count with `length`,
    // not just look for -1.
    long write(const uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const double put = kormix_disk_transfer(1, fd_, const_cast<uint8_t*>(buffer + done),
                                                    length - done, static_cast<double>(position_));
            if (put < 0) {
                error_ = disk_error();
                return done > 0 ? static_cast<long>(done) : -1;
            }
            // A write that makes no progress would keep this loop turning for good, so it is taken
            // as a full disk.
            if (put == 0) {
                error_ = ENOSPC;
                break;
            }
            done += static_cast<size_t>(put);
            position_ += static_cast<uint64_t>(put);
        }
        return static_cast<long>(done);
    }

    bool sync() override { return succeeded(kormix_disk_file_call(0, fd_) == 0); }

    // fd_ is cleared before the call, whatever its outcome, so that the destructor does not close
    // the same number again when it may already belong to another file.
    bool close() override {
        const int fd = fd_;
        fd_ = -1;
        return succeeded(kormix_disk_file_call(1, fd) == 0);
    }

    bool seek(uint64_t offset) override {
        position_ = offset;
        return true;
    }

    bool identify(FileIdentity& identity) override {
        DiskStatus status;
        if (!succeeded(examine(fd_, nullptr, status))) {
            return false;
        }
        identity = status.identity;
        return true;
    }

    // node offers no lock on a file: the stand-in says so in its help, and the check that the
    // file is unchanged since the load is what keeps another program's change from being lost.
    bool lock() override { return true; }

private:
    // Must directly follow the host call it judges, since disk_error fetches the code that the
    // latest failure left behind.
    bool succeeded(bool done) {
        if (!done) {
            error_ = disk_error();
        }
        return done;
    }

    int fd_;
    uint64_t position_ = 0;
};

// The files on the disk under node, as PosixDriverFiles has them: a name that is no regular file
// is never opened, and the open itself does not wait on a FIFO put in the file's place.
class DiskFiles : public DriverFiles {
public:
    std::optional<std::string> find(const std::string& name) override {
        return find_by_letter_case(name, [](const std::string& path) -> std::optional<Refusal> {
            const char* what = nullptr;
            int why = 0;
            const int fd = open_regular(path, 0, what, why);
            if (fd < 0) {
                return what != nullptr ? Refusal{0, what} : Refusal{why, ""};
            }
            kormix_disk_file_call(1, fd);
            return std::nullopt;
        });
    }

    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override {
        return open_file(path, 1);
    }
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override {
        return open_file(path, 0);
    }

    NameStatus look_at_exactly(const std::string& name) override {
        NameStatus status;
        // Any entry counts as the name, a link that leads nowhere too: a rename replaces it.
        if (name.empty() || !kormix_disk_present(name.data(), name.size())) {
            return status;
        }
        status.path = name;
        DiskStatus there;
        if (!examine(-1, &name, there)) {
            const int error = disk_error();
            status.error = error == ENOENT || error == ENOTDIR ? 0 : error;
            return status;
        }
        status.kind = there.kind == 0   ? NameKind::regular
                      : there.kind == 1 ? NameKind::folder
                                        : NameKind::other;
        status.identity = there.identity;
        return status;
    }

    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override {
        const int fd =
            kormix_disk_open(path.data(), path.size(), 2, static_cast<int>(permissions & 0777));
        if (fd < 0) {
            note_error(disk_error(), path);
            return nullptr;
        }
        return std::make_unique<DiskFile>(fd);
    }

    // A failure is told under `to`, the name being replaced, not under `from`.
    bool rename_over(const std::string& from, const std::string& to) override {
        return name_call(0, from, to, to);
    }
    bool remove(const std::string& path) override { return name_call(1, path, "", path); }
    bool flush_folder(const std::string& path) override { return name_call(2, path, "", path); }

    // A folder that cannot be listed gives an empty list, just as an empty one does, and no error
    // is noted.
    std::vector<std::string> folder_names(const std::string& folder) override {
        std::vector<std::string> names;
        size_t length = 0;
        uint8_t* joined = kormix_disk_list(folder.data(), folder.size(), &length);
        if (joined == nullptr) {
            return names;
        }
        // The host joins the names with '/', which no file name contains.
        std::string name;
        for (size_t i = 0; i < length; ++i) {
            if (joined[i] == '/') {
                names.push_back(name);
                name.clear();
            } else {
                name.push_back(static_cast<char>(joined[i]));
            }
        }
        // The block was allocated in kormix_disk_list and is ours to free.
        std::free(joined);
        return names;
    }

    bool locks() const override { return false; }
    uint64_t process_id() const override { return static_cast<uint64_t>(kormix_disk_process(-1)); }
    bool process_running(uint64_t id) const override {
        return kormix_disk_process(static_cast<double>(id)) != 0;
    }

private:
    // The descriptor of `path` when it is a regular file; else -1 with `why` its reason, or with
    // `kind` what the name is instead.
    static int open_regular(const std::string& path, int how, const char*& kind, int& why) {
        // Looks twice. The name is examined first, so that a FIFO or device is not opened at all;
        // then the open descriptor is, since the name may have come to mean something else in
        // between.
        kind = nullptr;
        DiskStatus before;
        if (!examine(-1, &path, before)) {
            why = disk_error();
            return -1;
        }
        if (before.kind != 0) {
            kind = kind_text(before.kind);
            return -1;
        }
        const int fd = kormix_disk_open(path.data(), path.size(), how, 0);
        if (fd < 0) {
            why = disk_error();
            return -1;
        }
        DiskStatus opened;
        if (!examine(fd, nullptr, opened) || opened.kind != 0) {
            // The reason is fetched before the descriptor is closed, as a failing close would
            // leave a code of its own. If the examination itself failed, opened.kind is still 0
            // and the host's error is used.
            why = opened.kind != 0 ? 0 : disk_error();
            kind = opened.kind != 0 ? kind_text(opened.kind) : nullptr;
            kormix_disk_file_call(1, fd);
            return -1;
        }
        return fd;
    }

    std::unique_ptr<DriverFile> open_file(const std::string& path, int how) {
        const char* kind = nullptr;
        int why = 0;
        const int fd = open_regular(path, how, kind, why);
        if (fd < 0) {
            if (kind != nullptr) {
                note_not_regular(path, kind);
            } else {
                note_error(why, path);
            }
            return nullptr;
        }
        return std::make_unique<DiskFile>(fd);
    }

    // `told` is the path that an error is reported under, which for a rename is the target.
    bool name_call(int call, const std::string& path, const std::string& other,
                   const std::string& told) {
        if (kormix_disk_name_call(call, path.data(), path.size(), other.data(), other.size()) !=
            0) {
            note_error(disk_error(), told);
            return false;
        }
        return true;
    }
};

// Input from a file of its own, read in pieces as it comes.
class DiskInput : public ByteSource {
public:
    explicit DiskInput(int fd) : fd_(fd) {}
    ~DiskInput() override { kormix_disk_file_call(1, fd_); }

    size_t read(uint8_t* buffer, size_t capacity) override {
        const int got = kormix_disk_read_input(fd_, buffer, capacity);
        if (got < 0) {
            const int error = disk_error();
            throw InputFailure{std::strerror(error), error};
        }
        return static_cast<size_t>(got);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<ByteSource> open_disk_input(const std::string& path, int& error) {
    const int fd = kormix_disk_open_input(path.data(), path.size());
    if (fd < 0) {
        error = disk_error();
        return nullptr;
    }
    DiskStatus status;
    if (!examine(fd, nullptr, status) || status.kind == 1) {
        error = status.kind == 1 ? EISDIR : disk_error();
        kormix_disk_file_call(1, fd);
        return nullptr;
    }
    return std::make_unique<DiskInput>(fd);
}

// Whether disk_ is set decides the way of working for the object's whole life.
WebDriverFiles::WebDriverFiles() {
    if (kormix_disk_offered() != 0) {
        disk_ = std::make_unique<DiskFiles>();
    }
}

WebDriverFiles::~WebDriverFiles() = default;

// Brings the host's files that `name` could mean into memory_, before the call that looks for them
// there. Working on the disk needs no copies.
void WebDriverFiles::take_candidates(const std::string& name) {
    if (disk_) {
        return;
    }
    // The folder keeps its slash, so "data/car.mem" splits into "data/" and "car.mem", and folder
    // plus entry is a full path again.
    const size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = name.substr(folder.size());
    // Each folder and name pair is looked up on the host once; later calls see the state in
    // memory, including what the run has changed.
    if (!folders_taken_.insert(folder + '\n' + base).second) {
        return;
    }
    // Only the names the look-up could accept are read: the name as typed, or one that differs
    // from it in letter case alone.
    for (const std::string& entry : web_host::list_folder(folder)) {
        const std::string path = folder + entry;
        // A path may already have been taken through a spelling in other letter case. Taking it
        // again would put the host's bytes over changes made in memory.
        if (taken_.count(path) != 0 || !equal_ignoring_ascii_case(entry, base)) {
            continue;
        }
        // What is no regular file is never opened, nor read.
        const std::string kind = web_host::kind_of(path);
        if (kind == "a folder") {
            memory_.add_folder(path);
        } else if (!kind.empty()) {
            memory_.add_special(path, kind);
        } else if (std::optional<std::vector<uint8_t>> bytes = web_host::read_file(path)) {
            memory_.add_file(path, *bytes, true, web_host::writable(path));
        } else if (errno == EACCES) {
            memory_.add_file(path, {}, false);  // there, but not to be read
        } else {
            // Any other failure leaves the entry out, as if the folder did not have it.
            continue;
        }
        // The state at the time of taking, which put_back compares with to tell a changed or
        // replaced file from an untouched one.
        taken_[path] = Taken{memory_.contents(path), memory_.inode_of(path)};
    }
}

// Callers ask this object for the last error, not the inner one, so it is carried over. The kind
// goes first: where a name is no regular file, it says more than an error number.
void WebDriverFiles::note_failure() {
    if (!inner().last_error_kind().empty()) {
        note_not_regular(inner().last_error_path(), inner().last_error_kind());
    } else {
        note_error(inner().last_error(), inner().last_error_path());
    }
}

std::optional<std::string> WebDriverFiles::find(const std::string& name) {
    take_candidates(name);
    std::optional<std::string> found = inner().find(name);
    if (!found) {
        note_failure();
    }
    return found;
}

std::unique_ptr<DriverFile> WebDriverFiles::open_read_write(const std::string& path) {
    // Comes before the open, since in memory only what has been taken can be found.
    take_candidates(path);
    std::unique_ptr<DriverFile> file = inner().open_read_write(path);
    if (!file) {
        note_failure();
    }
    return file;
}

std::unique_ptr<DriverFile> WebDriverFiles::open_read_only(const std::string& path) {
    take_candidates(path);
    std::unique_ptr<DriverFile> file = inner().open_read_only(path);
    if (!file) {
        note_failure();
    }
    return file;
}

// Takes nothing from the host, so without a disk the path must be one that an earlier call took or
// created.
std::unique_ptr<DriverFile> WebDriverFiles::open_to_lock(const std::string& path) {
    std::unique_ptr<DriverFile> file = inner().open_to_lock(path);
    if (!file) {
        note_failure();
    }
    return file;
}

// A failure is part of the returned status and is not noted as this object's last error.
NameStatus WebDriverFiles::look_at(const std::string& name) {
    take_candidates(name);
    return inner().look_at(name);
}

NameStatus WebDriverFiles::look_at_exactly(const std::string& name) {
    take_candidates(name);
    return inner().look_at_exactly(name);
}

std::unique_ptr<DriverFile> WebDriverFiles::create_new(const std::string& path,
                                                       uint32_t permissions) {
    take_candidates(path);
    std::unique_ptr<DriverFile> file = inner().create_new(path, permissions);
    if (!file) {
        note_failure();
    }
    return file;
}

bool WebDriverFiles::rename_over(const std::string& from, const std::string& to) {
    // The target is taken before it is replaced, so that put_back can tell by the inode that
    // another file now has its name.
    take_candidates(to);
    if (!inner().rename_over(from, to)) {
        note_failure();
        return false;
    }
    return true;
}

bool WebDriverFiles::remove(const std::string& path) {
    if (!inner().remove(path)) {
        note_failure();
        return false;
    }
    return true;
}

bool WebDriverFiles::flush_folder(const std::string& path) {
    if (!inner().flush_folder(path)) {
        note_failure();
        return false;
    }
    return true;
}

// Without a disk this lists what memory holds, not everything in the host's folder.
std::vector<std::string> WebDriverFiles::folder_names(const std::string& folder) {
    return inner().folder_names(folder);
}

bool WebDriverFiles::locks() const {
    return disk_ ? disk_->locks() : memory_.locks();
}

uint64_t WebDriverFiles::process_id() const {
    return disk_ ? disk_->process_id() : memory_.process_id();
}

bool WebDriverFiles::process_running(uint64_t id) const {
    return disk_ ? disk_->process_running(id) : memory_.process_running(id);
}

// Has to be called once the run's changes are complete: without a disk, nothing reaches the host's
// files before it. One failed write does not keep the others from being tried; `problem` then
// describes the last failure.
bool WebDriverFiles::put_back(std::string& problem) {
    if (disk_) {
        return true;  // written as the run went
    }
    bool all = true;
    for (const std::string& path : memory_.names()) {
        const std::vector<uint8_t>& bytes = memory_.contents(path);
        const auto it = taken_.find(path);
        // False for a path the run created and for one where another file took the taken one's
        // place.
        const bool same_file = it != taken_.end() && it->second.inode == memory_.inode_of(path);
        // Untouched files are not rewritten. This also covers a file that could not be read: it
        // was taken as empty, is still empty, and so the host's contents stay as they are.
        if (same_file && it->second.bytes == bytes) {
            continue;
        }
        if (!web_host::write_file(path, bytes, same_file)) {
            problem = "cannot write " + path + ": " + std::strerror(errno);
            all = false;
        }
    }
    return all;
}

}  // namespace kormix
