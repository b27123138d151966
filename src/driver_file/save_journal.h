#pragma once

#include <optional>
#include <string>

#include "dialogue/installer.h"
#include "driver_file/driver_file_steps.h"

namespace kormix {

struct PendingBackup;

// A save with a backup writes the driver and renames a copy beside it: between the two, only
// the save's journal (the driver's old and new bytes, the copy's name and the backup's) tells
// the next run what is whose and what the driver held, whenever the save ends.

// Writes the journal of the save about to be made, naming the backup's copy and place. What to
// say when it cannot be written (nothing of it is left then).
std::optional<std::string> begin_save_journal(Installer& run, const PendingBackup& backup);

// Removes the journal of this run's save, once nothing it names is needed; what to say when
// that fails.
std::optional<std::string> end_save_journal(Installer& run);

// Before the run reads the driver: puts right what a save of an earlier run left when that run
// ended in the middle of it (a kill, a crash, a power loss), as its journal beside the driver
// tells, and keeps in `run.notes` what was done. The driver gets its old bytes back where it was
// partly written; the backup's copy is put in place where the driver was wholly written, and
// removed where it was not. Stops the run where that cannot be done safely (the driver changed
// since, the journal unreadable, or, where no lock keeps runs apart, its writer still at work).
// A run that only reads (`writing` false) changes nothing and only notes that there is one.
void finish_interrupted_save(Installer& run, bool writing);

}  // namespace kormix
