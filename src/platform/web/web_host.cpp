#include "platform/web/web_host.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Each call goes to the host object. Paths and file contents pass as bytes; what the host hands
// back is copied into memory it takes from malloc, its length through `length`. A failure is -1,
// with the host's error code (a POSIX name such as "ENOENT") left in host.errno.

// clang-format off
EM_JS(int, kormix_host_write, (int fd, const char* data, size_t length), {
    return Module.kormixHost.write(fd, HEAPU8.slice(data, data + length)) === false ? 0 : 1;
});

// The await suspends the C++ stack in the middle of its call, which needs a build with Asyncify or
// JSPI. HEAPU8 is named after the wait, so if memory grew meanwhile the bytes still go through the
// current view.
EM_ASYNC_JS(long, kormix_host_read, (uint8_t* buffer, size_t capacity, const char* waiting), {
    const bytes = await Module.kormixHost.read(capacity, UTF8ToString(waiting));
    if (!bytes) {
        // An empty array is truthy in JavaScript, so the end of input passes this test and returns
        // 0; a missing answer such as null ends here.
        return -1;
    }
    const count = Math.min(bytes.length, capacity);
    HEAPU8.set(bytes.subarray(0, count), buffer);
    return count;
});

EM_JS(void, kormix_host_show_screen, (const uint8_t* cells, size_t length, int row, int column), {
    if (Module.kormixHost.screen) {
        // slice makes a copy the page can keep: PageScreen::flush passes an array on its own
        // stack, gone once it returns.
        Module.kormixHost.screen(HEAPU8.slice(cells, cells + length), row, column);
    }
});

EM_JS(uint8_t*, kormix_host_bytes, (int what, const char* path, size_t path_length, size_t* length), {
    const host = Module.kormixHost;
    const name = HEAPU8.slice(path, path + path_length);
    const bytes = what === 0 ? host.listFolder(name)
                  : what === 1 ? host.readFile(name) : (host.resolve ? host.resolve(name) : null);
    if (!bytes) {
        return 0;
    }
    const at = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, at);
    HEAPU32[length >> 2] = bytes.length;
    return at;
});

EM_JS(int, kormix_host_write_file, (const char* path, size_t path_length, const uint8_t* bytes, size_t length, int existing), {
    return Module.kormixHost.writeFile(HEAPU8.slice(path, path + path_length),
                                       HEAPU8.slice(bytes, bytes + length), existing !== 0) ? 1 : 0;
});

// 0 a regular file or nothing there, 1 a folder, 2 a FIFO, 3 a character device, 4 a block
// device, 5 a socket, 6 anything else.
EM_JS(int, kormix_host_kind, (const char* path, size_t path_length), {
    const host = Module.kormixHost;
    return host.kind ? host.kind(HEAPU8.slice(path, path + path_length)) : 0;
});

EM_JS(void, kormix_host_take_signals, (), {
    if (Module.kormixHost.takeSignals) {
        Module.kormixHost.takeSignals();
    }
});

EM_JS(int, kormix_host_writable, (const char* path, size_t path_length), {
    return Module.kormixHost.writable(HEAPU8.slice(path, path + path_length)) ? 1 : 0;
});

EM_JS(int, kormix_host_error, (), {
    const names = ['ENOENT', 'EACCES', 'EPERM', 'EISDIR', 'ENOTDIR', 'EROFS', 'ENOSPC', 'EIO',
                   'EBUSY', 'ELOOP', 'ENAMETOOLONG', 'EMFILE', 'EEXIST', 'EFBIG', 'EDQUOT', 'EPIPE'];
    return names.indexOf(Module.kormixHost.errno) + 1;
});

EM_JS(int, kormix_host_open, (const char* path, size_t path_length, int create), {
    return Module.kormixHost.open(HEAPU8.slice(path, path + path_length), create !== 0);
});

// status: regular, size, device, inode as doubles.
EM_JS(int, kormix_host_examine, (int fd, const char* path, size_t path_length, double* status), {
    const host = Module.kormixHost;
    const got = path ? host.stat(HEAPU8.slice(path, path + path_length)) : host.fstat(fd);
    if (!got) {
        return 0;
    }
    HEAPF64[status >> 3] = got.regular ? 1 : 0;
    HEAPF64[(status >> 3) + 1] = got.size;
    HEAPF64[(status >> 3) + 2] = got.dev;
    HEAPF64[(status >> 3) + 3] = got.ino;
    return 1;
});

// Offsets and counts pass as doubles, which hold whole numbers exactly up to 2^53, far past what a
// 32-bit int could. For a read the host answers with either a number, passed on as the failure, or
// the bytes, whose count may be below `length`.
EM_JS(double, kormix_host_transfer, (int write, int fd, uint8_t* buffer, size_t length, double offset), {
    const host = Module.kormixHost;
    if (write) {
        return host.writeAt(fd, HEAPU8.slice(buffer, buffer + length), offset);
    }
    const got = host.readAt(fd, length, offset);
    if (typeof got === 'number') {
        return got;
    }
    HEAPU8.set(got, buffer);
    return got.length;
});

// `call` is 0 to truncate, 1 to flush and anything else to close; `length` matters to the first
// alone. The wrappers truncate, flush_to_disk and close below rely on these codes.
EM_JS(int, kormix_host_file_call, (int call, int fd, double length), {
    const host = Module.kormixHost;
    if (call === 0) {
        return host.truncate(fd, length);
    }
    return call === 1 ? host.fsync(fd) : host.close(fd);
});
// clang-format on

namespace kormix::web_host {

namespace {

void take_host_error() {
    static const int numbers[] = {ENOENT, EACCES, EPERM,        EISDIR, ENOTDIR, EROFS, ENOSPC, EIO,
                                  EBUSY,  ELOOP,  ENAMETOOLONG, EMFILE, EEXIST,  EFBIG, EDQUOT};
    const int index = kormix_host_error();
    errno = index > 0 ? numbers[index - 1] : EIO;
}

// Null alone means failure. An empty file arrives as a real block with length 0, so it gives an
// empty vector and not nullopt.
std::optional<std::vector<uint8_t>> bytes_of(int what, const std::string& path) {
    size_t length = 0;
    uint8_t* data = kormix_host_bytes(what, path.data(), path.size(), &length);
    if (data == nullptr) {
        take_host_error();
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(data, data + length);
    // The block came from _malloc in kormix_host_bytes and this is its one owner.
    std::free(data);
    return bytes;
}

// A null `path` asks about `fd`; with a path, even an empty one, `fd` is ignored. `status` is left
// untouched on failure.
bool examined(int fd, const char* path, Status& status) {
    double values[4] = {};
    if (kormix_host_examine(fd, path, path ? std::strlen(path) : 0, values) == 0) {
        take_host_error();
        return false;
    }
    status.regular = values[0] != 0;
    status.size = static_cast<uint64_t>(values[1]);
    status.device = static_cast<uint64_t>(values[2]);
    status.inode = static_cast<uint64_t>(values[3]);
    return true;
}

}  // namespace

// Only an exact false from the host counts as failure, so a host function that returns nothing has
// succeeded.
bool write(int fd, const char* data, size_t length) {
    if (kormix_host_write(fd, data, length) == 0) {
        take_host_error();
        return false;
    }
    return true;
}

long read(uint8_t* buffer, size_t capacity, const char* waiting) {
    const long got = kormix_host_read(buffer, capacity, waiting);
    if (got < 0) {
        take_host_error();
    }
    return got;
}

std::string kind_of(const std::string& path) {
    static const char* const kinds[] = {
        "", "a folder", "a FIFO", "a character device", "a block device", "a socket", "not a file"};
    const int kind = kormix_host_kind(path.data(), path.size());
    // Codes outside 1 to 6 read as a regular file or nothing. HostPlatform compares the text "a
    // folder" to choose its error, so that wording must stay.
    return kind > 0 && kind < 7 ? kinds[kind] : "";
}

void show_screen(const uint8_t* cells, size_t length, int cursor_row, int cursor_column) {
    kormix_host_show_screen(cells, length, cursor_row, cursor_column);
}

// A folder that cannot be listed and one with no files both give an empty list; errno is set for
// the first.
std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    const std::optional<std::vector<uint8_t>> joined = bytes_of(0, folder);
    if (!joined) {
        return names;
    }
    // The host joins the names with '/', which no file name contains.
    std::string name;
    for (const uint8_t byte : *joined) {
        if (byte == '/') {
            names.push_back(name);
            name.clear();
        } else {
            name.push_back(static_cast<char>(byte));
        }
    }
    // The last name has no '/' after it: "A/B" pushes A in the loop and B here. An empty folder
    // leaves nothing to push.
    if (!name.empty()) {
        names.push_back(name);
    }
    return names;
}

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    return bytes_of(1, path);
}

std::string resolved(const std::string& path) {
    const std::optional<std::vector<uint8_t>> target = bytes_of(2, path);
    return target ? std::string(target->begin(), target->end()) : path;
}

void take_termination_signals() {
    kormix_host_take_signals();
}

// A false answer is no error here, and errno keeps its earlier value.
bool writable(const std::string& path) {
    return kormix_host_writable(path.data(), path.size()) != 0;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, bool existing) {
    if (kormix_host_write_file(path.data(), path.size(), bytes.data(), bytes.size(),
                               existing ? 1 : 0) == 0) {
        take_host_error();
        return false;
    }
    return true;
}

int open_read_write(const char* path, bool create) {
    const int fd = kormix_host_open(path, std::strlen(path), create ? 1 : 0);
    if (fd < 0) {
        take_host_error();
    }
    return fd;
}

bool examine(int fd, Status& status) {
    return examined(fd, nullptr, status);
}

bool examine_path(const char* path, Status& status) {
    return examined(-1, path, status);
}

long read_at(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
    const double got = kormix_host_transfer(0, fd, buffer, length, static_cast<double>(offset));
    if (got < 0) {
        take_host_error();
    }
    return static_cast<long>(got);
}

// The cast only fits the signature shared with reading: the write branch copies out of the buffer
// and never stores into it.
long write_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset) {
    const double put = kormix_host_transfer(1, fd, const_cast<uint8_t*>(buffer), length,
                                            static_cast<double>(offset));
    if (put < 0) {
        take_host_error();
    }
    return static_cast<long>(put);
}

bool truncate(int fd, uint64_t length) {
    if (kormix_host_file_call(0, fd, static_cast<double>(length)) < 0) {
        take_host_error();
        return false;
    }
    return true;
}

bool flush_to_disk(int fd) {
    if (kormix_host_file_call(1, fd, 0) < 0) {
        take_host_error();
        return false;
    }
    return true;
}

int close(int fd) {
    const int status = kormix_host_file_call(2, fd, 0);
    if (status < 0) {
        take_host_error();
    }
    return status;
}

}  // namespace kormix::web_host
