#include "driver_file/driver_backup.h"

#include <cstring>
#include <filesystem>

#include "image/name_lookup.h"

namespace kormix {

namespace {

// Paths by Windows' rules where its separator is the preferred one.
constexpr bool windows_paths = std::filesystem::path::preferred_separator == '\\';

// The last part of a path as the system takes it: on Windows its trailing dots and blanks are
// not part of the name, so "X.BAK." is X.BAK.
std::string file_name_of(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (windows_paths) {
        const size_t end = name.find_last_not_of(". ");
        name.erase(end == std::string::npos ? 0 : end + 1);
    }
    return name;
}

bool has_lower_case_only(const std::string& text) {
    bool lower = false;
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z') {
            return false;
        }
        lower = lower || (c >= 'a' && c <= 'z');
    }
    return lower;
}

// What stands at the backup's place must be no folder, no FIFO or device, and not the driver;
// what is wrong with it otherwise.
std::optional<std::string> place_problem(const Installer& run, const std::string& name,
                                         const NameStatus& there) {
    if (there.kind == NameKind::folder || there.kind == NameKind::other) {
        return "The backup " + name + " cannot be written: " + there.path +
               (there.kind == NameKind::folder ? " is a folder." : " is not a regular file.") +
               " Nothing was written.";
    }
    if (there.kind == NameKind::regular && there.identity.same_file(run.loaded_identity)) {
        return "The backup " + name + " would be written over the driver file itself (" +
               there.path + " is another name of it). Nothing was written.";
    }
    return std::nullopt;
}

// The driver's name as its folder spells it, where the system found it under another spelling,
// so that the backup is named alike everywhere.
std::string backup_name_of(Installer& run) {
    const NameStatus found = run.files.look_at(run.file_path);
    return backup_name(found.path.empty() ? run.file_path : found.path);
}

}  // namespace

std::string backup_name(const std::string& path) {
    const std::string whole = std::filesystem::path(path).filename().string();
    const std::string folder = path.substr(0, path.size() - whole.size());
    const std::filesystem::path name(file_name_of(path));
    const std::string extension = name.extension().string();
    const bool lower = has_lower_case_only(extension.empty() ? name.string() : extension);
    return folder + name.stem().string() + (lower ? ".bak" : ".BAK");
}

bool is_backup_name(const std::string& path) {
    return equal_ignoring_ascii_case(std::filesystem::path(file_name_of(path)).extension().string(),
                                     ".BAK");
}

void check_backup_place(Installer& run) {
    const std::string name = backup_name_of(run);
    if (const auto problem = place_problem(run, name, run.files.look_at(name))) {
        fatal_stop(run, problem->c_str());
    }
}

std::optional<std::string> back_up_driver(Installer& run, DriverFile& file) {
    const std::string name = backup_name_of(run);
    const NameStatus there = run.files.look_at(name);
    if (auto problem = place_problem(run, name, there)) {
        return problem;
    }
    // A backup whose name differs only in letter case is the backup, replaced under its own name.
    const std::string target = there.path.empty() ? name : there.path;
    if (!run.files.save_copy(file, target)) {
        return "Could not write the backup " + target + ": " +
               std::strerror(run.files.last_error()) + ". The driver file was not changed.";
    }
    run.backup_note = "The old driver file was kept as " + target +
                      (there.kind == NameKind::regular ? ", in place of the older backup." : ".");
    return std::nullopt;
}

}  // namespace kormix
