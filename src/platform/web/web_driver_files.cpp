#include "platform/web/web_driver_files.h"

#include <cerrno>
#include <cstring>

#include "image/name_lookup.h"
#include "platform/web/web_host.h"

namespace kormix {

void WebDriverFiles::take_candidates(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = name.substr(folder.size());
    if (!folders_taken_.insert(folder + '\n' + base).second) {
        return;
    }
    // Only the names the look-up could accept are read: the name as typed, or one that differs
    // from it in letter case alone.
    for (const std::string& entry : web_host::list_folder(folder)) {
        const std::string path = folder + entry;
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
            continue;
        }
        taken_[path] = Taken{memory_.contents(path), memory_.inode_of(path)};
    }
}

void WebDriverFiles::note_failure() {
    if (!memory_.last_error_kind().empty()) {
        note_not_regular(memory_.last_error_path(), memory_.last_error_kind());
    } else {
        note_error(memory_.last_error(), memory_.last_error_path());
    }
}

std::optional<std::string> WebDriverFiles::find(const std::string& name) {
    take_candidates(name);
    std::optional<std::string> found = memory_.find(name);
    if (!found) {
        note_failure();
    }
    return found;
}

std::unique_ptr<DriverFile> WebDriverFiles::open_read_write(const std::string& path) {
    take_candidates(path);
    std::unique_ptr<DriverFile> file = memory_.open_read_write(path);
    if (!file) {
        note_failure();
    }
    return file;
}

std::unique_ptr<DriverFile> WebDriverFiles::open_read_only(const std::string& path) {
    take_candidates(path);
    std::unique_ptr<DriverFile> file = memory_.open_read_only(path);
    if (!file) {
        note_failure();
    }
    return file;
}

std::unique_ptr<DriverFile> WebDriverFiles::open_to_lock(const std::string& path) {
    std::unique_ptr<DriverFile> file = memory_.open_to_lock(path);
    if (!file) {
        note_failure();
    }
    return file;
}

NameStatus WebDriverFiles::look_at(const std::string& name) {
    take_candidates(name);
    return memory_.look_at(name);
}

bool WebDriverFiles::save_copy(DriverFile& from, const std::string& copy_path) {
    take_candidates(copy_path);
    if (!memory_.save_copy(from, copy_path)) {
        note_failure();
        return false;
    }
    return true;
}

bool WebDriverFiles::put_back(std::string& problem) {
    bool all = true;
    for (const std::string& path : memory_.names()) {
        const std::vector<uint8_t>& bytes = memory_.contents(path);
        const auto it = taken_.find(path);
        const bool same_file = it != taken_.end() && it->second.inode == memory_.inode_of(path);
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
