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
        if (std::optional<std::vector<uint8_t>> bytes = web_host::read_file(path)) {
            taken_[path] = *bytes;
            memory_.add_file(path, std::move(*bytes), true, web_host::writable(path));
        } else if (errno == EACCES) {
            taken_[path] = {};
            memory_.add_file(path, {}, false);  // there, but not to be read
        }
    }
}

void WebDriverFiles::note_failure() {
    note_error(memory_.last_error(), memory_.last_error_path());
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

bool WebDriverFiles::save_copy(const std::string& path, const std::string& copy_path) {
    return memory_.save_copy(path, copy_path);
}

bool WebDriverFiles::put_back(std::string& problem) {
    bool all = true;
    for (const std::string& path : memory_.paths()) {
        const std::vector<uint8_t>& bytes = memory_.contents(path);
        const auto it = taken_.find(path);
        if (it != taken_.end() && it->second == bytes) {
            continue;
        }
        if (!web_host::write_file(path, bytes, it != taken_.end())) {
            problem = "cannot write " + path + ": " + std::strerror(errno);
            all = false;
        }
    }
    return all;
}

}  // namespace kormix
