#pragma once

#include <optional>
#include <string>

#include "dialogue/installer.h"

namespace kormix {

// The backup's name beside the driver, by this platform's rules for paths: the file's extension
// replaced by ".BAK", or ".BAK" added to a name without one, in lower case for a name written in
// lower case. Where the system drops a name's trailing dots and blanks, so does this. A name the
// system would refuse as too long is cut short and told apart by a digest (name_beside).
std::string backup_name(const std::string& path);

// A file name as Windows takes it: trailing dots and blanks are no part of it, so "X.BAK." is
// X.BAK.
std::string windows_file_name(const std::string& name);

// Whether a name has the extension ".BAK", in any letter case: such a driver would be its own
// backup.
bool is_backup_name(const std::string& path);

// Where the backup of the driver at `driver` goes, by the one rule every face uses: its name
// (backup_name of the driver as its folder spells it), and the file it replaces: that name, or,
// where there is none of that spelling, an older backup spelt in other letter case, as on DOS
// media, unless another file of the folder would have that spelling for its own backup (d.bak
// is d.com's, never D.COM's).
struct BackupPlace {
    std::string name;
    std::string target;
    NameStatus there;  // what stands at `target` now
};
BackupPlace backup_place(DriverFiles& files, const std::string& driver);

// Refuses, before any question, a backup that would land on the driver itself (another name of
// the same file) or on something that is no file, such as a folder.
void check_backup_place(Installer& run);

// A backup made but not yet in its place: the whole driver under a temporary name beside it.
// It takes the backup's name only once the driver was written, so that a run that leaves the
// driver as it was leaves any older backup as it was too. Both names are in the save's journal
// before the copy is made, so that the run after one that ended in the middle knows them.
struct PendingBackup {
    std::string temporary;  // where the copy is now
    std::string target;     // the name it is to take
    bool replaces = false;  // whether an older backup has that name
};

// Writes the save's journal and copies the whole driver file, read through `file` (the save's own
// open of it, checked unchanged since the load) in pieces of bounded size, to a new temporary file
// beside it, made durable. When the copy cannot be made whole, returns what to say (nothing is
// left of it nor of the journal, and any older backup is as it was), for the save to stop with
// once it has let the file go.
std::optional<std::string> make_backup(Installer& run, DriverFile& file, PendingBackup& backup);

// Renames the copy over the backup's name and makes the folder durable, then keeps the line
// that tells of it in `run.backup_note` for after the save. When the rename fails, returns what
// to say; the copy is left for drop_backup, and any older backup is as it was. When only the
// folder's flush fails, the backup is in place and `folder_problem` says what may not survive a
// crash.
std::optional<std::string> put_backup_in_place(Installer& run, const PendingBackup& backup,
                                               std::string& folder_problem);

// Removes the copy, where the driver is left as it was; what became of the backup's name.
std::string drop_backup(Installer& run, const PendingBackup& backup);

}  // namespace kormix
