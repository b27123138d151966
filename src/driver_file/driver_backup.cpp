#include "driver_file/driver_backup.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "image/name_lookup.h"

namespace kormix {

namespace {

// Paths by Windows' rules where its separator is the preferred one.
constexpr bool windows_paths = std::filesystem::path::preferred_separator == '\\';

// The last part of a path as the system takes it.
std::string file_name_of(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return windows_paths ? windows_file_name(name) : name;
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

// The temporary backup's name: the driver's own name, this mark, six letters or digits and
// ".tmp", in the driver's folder; a stale one is known by it.
constexpr const char temporary_infix[] = ".kormix-backup-";
constexpr const char temporary_suffix[] = ".tmp";
constexpr std::string_view temporary_alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t temporary_letters = 6;
// The copy goes in pieces, so that a driver of any size is copied in the same small buffer.
constexpr size_t copy_piece = 262144;  // 256 KiB

// The temporary names' letters need only differ from another run's in the same folder.
std::mt19937 letters_for(const Installer& run) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<uint64_t>(now), run.loaded_identity.inode,
                       static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&run))};
    return std::mt19937(seed);
}

std::string temporary_name(const std::string& driver_path, std::mt19937& letters) {
    std::string name = driver_path + temporary_infix;
    for (size_t i = 0; i < temporary_letters; ++i) {
        name += temporary_alphabet[letters() % temporary_alphabet.size()];
    }
    return name + temporary_suffix;
}

// Copies `from`, from its start to its end, into `to`; the error number of the first failure,
// or 0.
int copy_in_pieces(DriverFile& from, DriverFile& to) {
    if (!from.rewind()) {
        return from.error();
    }
    std::vector<uint8_t> piece(copy_piece);
    for (;;) {
        const long got = from.read(piece.data(), piece.size());
        if (got < 0) {
            return from.error();
        }
        if (got == 0) {
            return 0;
        }
        if (to.write(piece.data(), static_cast<size_t>(got)) != got) {
            return to.error() != 0 ? to.error() : ENOSPC;
        }
    }
}

}  // namespace

std::string windows_file_name(const std::string& name) {
    const size_t end = name.find_last_not_of(". ");
    return name.substr(0, end == std::string::npos ? 0 : end + 1);
}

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

std::optional<std::string> make_backup(Installer& run, DriverFile& file, PendingBackup& backup) {
    const std::string name = backup_name_of(run);
    const NameStatus there = run.files.look_at(name);
    if (auto problem = place_problem(run, name, there)) {
        return problem;
    }
    // A backup whose name differs only in letter case is the backup, replaced under its own name.
    backup.target = there.path.empty() ? name : there.path;
    backup.replaces = there.kind == NameKind::regular;
    auto failed = [&](int error) -> std::optional<std::string> {
        return "Could not write the backup " + backup.target + ": " + std::strerror(error) +
               ". The driver file was not changed.";
    };
    FileIdentity identity;
    if (!file.identify(identity)) {
        return failed(file.error());
    }
    // The copy may be read by whoever may read the driver.
    std::unique_ptr<DriverFile> copy;
    std::mt19937 letters = letters_for(run);
    for (int attempt = 0; attempt < 16 && !copy; ++attempt) {
        backup.temporary = temporary_name(run.file_path, letters);
        copy = run.files.create_new(backup.temporary, identity.permissions);
        if (!copy && run.files.last_error() != EEXIST) {
            break;
        }
    }
    if (!copy) {
        return failed(run.files.last_error());
    }
    int error = copy_in_pieces(file, *copy);
    // The copy counts once it is on disk and closed, each without an error; one that failed
    // before is closed with no more said.
    if (error == 0 && !(copy->sync() && copy->close())) {
        error = copy->error();
    }
    copy.reset();
    if (error != 0) {
        run.files.remove(backup.temporary);
        return failed(error);
    }
    return std::nullopt;
}

std::optional<std::string> put_backup_in_place(Installer& run, const PendingBackup& backup,
                                               std::string& folder_problem) {
    // Had another program made the backup's name the driver's meanwhile, the rename would put
    // the old copy in the driver's place.
    const NameStatus there = run.files.look_at(backup.target);
    if (there.kind == NameKind::regular && there.identity.same_file(run.loaded_identity)) {
        return "Could not put the backup " + backup.target + " in place: " + there.path +
               " has become another name of the driver file.";
    }
    if (!run.files.rename_over(backup.temporary, backup.target)) {
        const int error = run.files.last_error();
        return "Could not put the backup " + backup.target + " in place: " + std::strerror(error) +
               ".";
    }
    if (!run.files.flush_folder(backup.target)) {
        folder_problem = "The folder of the backup " + backup.target +
                         " could not be flushed to disk: " + std::strerror(run.files.last_error()) +
                         ". The driver file and its backup may not survive a crash of the system.";
    }
    run.backup_note = "The old driver file was kept as " + backup.target +
                      run.files.place_note(backup.target) +
                      (backup.replaces ? ", in place of the older backup." : ".");
    return std::nullopt;
}

std::string drop_backup(Installer& run, const PendingBackup& backup) {
    std::string said = backup.replaces
                           ? "No backup was made; the older backup " + backup.target + " is kept."
                           : std::string("No backup was made.");
    if (!run.files.remove(backup.temporary)) {
        const NameStatus left = run.files.look_at(backup.temporary);
        if (left.kind != NameKind::missing) {
            said += " Its unfinished copy " + backup.temporary +
                    " could not be removed: " + std::strerror(run.files.last_error()) + ".";
        }
    }
    return said;
}

bool is_temporary_backup_of(const std::string& name, const std::string& driver_name) {
    const std::string start = driver_name + temporary_infix;
    const size_t length = start.size() + temporary_letters + std::strlen(temporary_suffix);
    if (name.size() != length || name.compare(0, start.size(), start) != 0 ||
        name.compare(length - std::strlen(temporary_suffix), std::string::npos, temporary_suffix) !=
            0) {
        return false;
    }
    for (size_t at = start.size(); at < start.size() + temporary_letters; ++at) {
        if (temporary_alphabet.find(name[at]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

void remove_stale_backups(Installer& run) {
    if (!run.files.locks()) {
        return;
    }
    const std::string driver = std::filesystem::path(run.file_path).filename().string();
    const std::string folder = run.file_path.substr(0, run.file_path.size() - driver.size());
    for (const std::string& name : run.files.folder_names(folder)) {
        if (is_temporary_backup_of(name, driver)) {
            run.files.remove(folder + name);
        }
    }
}

}  // namespace kormix
