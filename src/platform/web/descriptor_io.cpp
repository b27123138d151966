#include "platform/descriptor_io.h"

#include <map>

#include "platform/web/web_host.h"

namespace kormix::descriptor_io {

namespace {

// The host reads at an offset; the position a read goes on from is kept here.
std::map<int, uint64_t> positions;

}  // namespace

int open_read_write(const char* path) {
    const int fd = web_host::open_read_write(path, false);
    if (fd >= 0) {
        positions[fd] = 0;
    }
    return fd;
}

bool examine(int fd, bool& regular, uint64_t& size) {
    web_host::Status status;
    if (!web_host::examine(fd, status)) {
        return false;
    }
    regular = status.regular;
    size = status.size;
    return true;
}

bool identity(int fd, FileIdentity& identity) {
    web_host::Status status;
    if (!web_host::examine(fd, status)) {
        return false;
    }
    identity = FileIdentity{status.device, status.inode, status.size};
    return true;
}

long read_some_at(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
    return web_host::read_at(fd, buffer, length, offset);
}

// Node offers no lock on a file, so two runs on one memory file at once are not kept apart
// here; within a run the write back is done before the host goes on with anything else, so no
// signal cuts it halfway.
bool lock(int) {
    return true;
}

void unlock(int) {}

std::shared_ptr<void> block_signals() {
    return nullptr;
}

long read_some(int fd, uint8_t* buffer, size_t length) {
    const long got = web_host::read_at(fd, buffer, length, positions[fd]);
    if (got > 0) {
        positions[fd] += static_cast<uint64_t>(got);
    }
    return got;
}

long write_some_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset) {
    return web_host::write_at(fd, buffer, length, offset);
}

bool flush_to_disk(int fd) {
    return web_host::flush_to_disk(fd);
}

int close(int fd) {
    positions.erase(fd);
    return web_host::close(fd);
}

}  // namespace kormix::descriptor_io
