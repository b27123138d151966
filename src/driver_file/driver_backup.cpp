#include "driver_file/driver_backup.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "driver_file/save_journal.h"
#include "image/name_lookup.h"
#include "image/span_journal.h"

namespace kormix {

namespace {

// Paths by Windows' rules where its separator is the preferred one.
constexpr bool windows_paths = std::filesystem::path::preferred_separator == '\\';

// The last part of a path as the system takes it.
std::string file_name_of(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return windows_paths ? windows_file_name(name) : name;
}

// The folder part of a path, with its separator: "" for a name alone.
std::string folder_of(const std::string& path) {
    return path.substr(0, path.size() - std::filesystem::path(path).filename().string().size());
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

// Whether a file of `folder` other than the driver would have `spelling` for its backup.
bool another_files_backup(DriverFiles& files, const std::string& folder, const std::string& driver,
                          const std::string& spelling) {
    for (const std::string& entry : files.folder_names(folder)) {
        const std::string path = folder + entry;
        if (path != driver && path != spelling && !is_backup_name(path) &&
            backup_name(path) == spelling) {
            return true;
        }
    }
    return false;
}

// The temporary backup's name: the driver's own name, this mark, six letters or digits and
// ".tmp", in the driver's folder.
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
    std::string suffix = temporary_infix;
    for (size_t i = 0; i < temporary_letters; ++i) {
        suffix += temporary_alphabet[letters() % temporary_alphabet.size()];
    }
    return name_beside(driver_path, suffix + temporary_suffix);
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
    const std::string folder = folder_of(path);
    const std::filesystem::path name(file_name_of(path));
    const std::string extension = name.extension().string();
    const bool lower = has_lower_case_only(extension.empty() ? name.string() : extension);
    return name_beside(folder + name.stem().string(), lower ? ".bak" : ".BAK");
}

bool is_backup_name(const std::string& path) {
    return equal_ignoring_ascii_case(std::filesystem::path(file_name_of(path)).extension().string(),
                                     ".BAK");
}

BackupPlace backup_place(DriverFiles& files, const std::string& driver) {
    const NameStatus spelt = files.look_at(driver);
    const std::string found = spelt.path.empty() ? driver : spelt.path;
    BackupPlace place;
    place.name = backup_name(found);
    place.target = place.name;
    place.there = files.look_at_exactly(place.name);
    if (!place.there.path.empty()) {
        return place;
    }
    NameStatus other = files.look_at(place.name);
    const std::string folder = folder_of(place.name);
    if (!other.path.empty() && other.path != place.name &&
        !another_files_backup(files, folder, found, other.path)) {
        place.target = other.path;
        place.there = other;
    }
    return place;
}

void check_backup_place(Installer& run) {
    const BackupPlace place = backup_place(run.files, run.file_path);
    if (const auto problem = place_problem(run, place.name, place.there)) {
        fatal_stop(run, problem->c_str());
    }
}

std::optional<std::string> make_backup(Installer& run, DriverFile& file, PendingBackup& backup) {
    const BackupPlace place = backup_place(run.files, run.file_path);
    if (auto problem = place_problem(run, place.name, place.there)) {
        return problem;
    }
    backup.target = place.target;
    backup.replaces = place.there.kind == NameKind::regular;
    auto failed = [&](const std::string& why) -> std::optional<std::string> {
        return "Could not write the backup " + backup.target + ": " + why +
               ". The driver file was not changed.";
    };
    FileIdentity identity;
    if (!file.identify(identity)) {
        return failed(std::strerror(file.error()));
    }
    // The copy's name is in the journal before the copy is made, so a name another program
    // takes meanwhile costs a journal and another name.
    std::unique_ptr<DriverFile> copy;
    std::mt19937 letters = letters_for(run);
    for (int attempt = 0; attempt < 16 && !copy; ++attempt) {
        backup.temporary = temporary_name(run.file_path, letters);
        if (!run.files.look_at_exactly(backup.temporary).path.empty()) {
            continue;
        }
        if (const std::optional<std::string> problem = begin_save_journal(run, backup)) {
            return failed(*problem);
        }
        // The copy may be read by whoever may read the driver.
        copy = run.files.create_new(backup.temporary, identity.permissions);
        if (!copy) {
            const int error = run.files.last_error();
            end_save_journal(run);
            if (error != EEXIST) {
                return failed(std::strerror(error));
            }
        }
    }
    if (!copy) {
        return failed(std::strerror(EEXIST));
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
        end_save_journal(run);
        return failed(std::strerror(error));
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

}  // namespace kormix
