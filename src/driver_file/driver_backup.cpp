#include "driver_file/driver_backup.h"

#include "image/name_lookup.h"

namespace kormix {

namespace {
constexpr const char* backup_extension = ".BAK";
}  // namespace

std::string backup_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot that begins the name (".profile") starts no extension.
    if (dot == std::string::npos || dot <= name_start) {
        return path + backup_extension;
    }
    return path.substr(0, dot) + backup_extension;
}

bool is_backup_name(const std::string& path) {
    const std::string extension = backup_extension;
    return path.size() >= extension.size() &&
           equal_ignoring_ascii_case(path.substr(path.size() - extension.size()), extension);
}

void back_up_driver(Installer& run) {
    const std::string copy = backup_name(run.file_path);
    if (copy == run.file_path || !run.files.save_copy(run.file_path, copy)) {
        const std::string message =
            "Could not write the backup " + copy + ", so the driver file was not changed.";
        fatal_stop(run, message.c_str());
    }
}

}  // namespace kormix
