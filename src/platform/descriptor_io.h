#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/driver_files.h"

namespace kormix::descriptor_io {

// The few descriptor calls the memory image file makes, each platform's own (the C runtime's
// descriptors on Windows), all setting errno on failure, so its messages read alike everywhere.
int open_read_write(const char* path);
// Whether the open file is a regular one, and its size; false when it cannot be examined.
bool examine(int fd, bool& regular, uint64_t& size);
// The open file's identity (device and file number, size); false when it cannot be examined.
bool identity(int fd, FileIdentity& identity);
// One read at the current position: the count (0 at the end) or -1, retried on EINTR.
long read_some(int fd, uint8_t* buffer, size_t length);
// One read at `offset`: the count (0 at the end) or -1, retried on EINTR.
long read_some_at(int fd, uint8_t* buffer, size_t length, uint64_t offset);
// Takes an exclusive lock on the whole file, waiting for another run's; it goes with the close,
// or with unlock.
bool lock(int fd);
void unlock(int fd);
// Blocks the termination signals (on Windows, defers the console control handler for Ctrl-C and
// console close) while the pointer lives, so that a write back is never cut in half.
std::shared_ptr<void> block_signals();
// One write at `offset`: the count or -1, retried on EINTR.
long write_some_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset);
bool flush_to_disk(int fd);
int close(int fd);

}  // namespace kormix::descriptor_io
