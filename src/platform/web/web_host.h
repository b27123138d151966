#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The calls the web build makes of the page or of node, the host that started the module: its
// system calls. The host is the object passed in as `kormixHost` when the module is made.
namespace kormix::web_host {

// Output for descriptor 1 or 2. False, with errno set, when it could not be written.
bool write(int fd, const char* data, size_t length);
// Waits for input on descriptor 0: up to `capacity` bytes, 0 at its end, -1 with errno set when
// it cannot be read. `waiting` tells the host what the dialogue waits for: "line" or "key".
long read(uint8_t* buffer, size_t capacity, const char* waiting);
// The 80 x 25 screen: `cells` holds a character and an attribute byte per cell, row by row.
void show_screen(const uint8_t* cells, size_t length, int cursor_row, int cursor_column);

// The files of a folder ("" for the current one): their names, without the folder.
std::vector<std::string> list_folder(const std::string& folder);
// What the name stands for when it is there and no regular file ("a folder", "a FIFO"...);
// empty for a regular file or nothing.
std::string kind_of(const std::string& path);
// The whole contents of a regular file, none when it cannot be read.
std::optional<std::vector<uint8_t>> read_file(const std::string& path);
// Where a file written to `path` goes: the end of a symbolic link there, `path` itself for a
// name that is no link or a link that leads nowhere.
std::string resolved(const std::string& path);
// Whether the host would let the file at `path` be written.
bool writable(const std::string& path);
// Puts `bytes` in place as the file at `path`: over the same file when it exists, and as a new
// file made complete before it takes the name otherwise. False, with errno set, when that fails.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, bool existing);

// From now on a termination signal ends the run as the native programs' handlers do; until
// now it does what it does by default.
void take_termination_signals();

// Descriptor calls on the host's files, all setting errno on failure.
int open_read_write(const char* path, bool create);
struct Status {
    bool regular = false;
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};
bool examine(int fd, Status& status);
bool examine_path(const char* path, Status& status);
long read_at(int fd, uint8_t* buffer, size_t length, uint64_t offset);
long write_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset);
bool truncate(int fd, uint64_t length);
bool flush_to_disk(int fd);
int close(int fd);

}  // namespace kormix::web_host
