/*
 * Records a save of the driver so that a later run can finish or undo it if it is cut off. The
 * save writes down the driver's old and new bytes with the names of the backup and its temporary
 * copy, and removes that record at its end. A load that still finds one first settles whether its
 * writer has ended, then compares the driver with it: a half-written driver is rolled back, a
 * fully written one gets its backup put in place, and one changed by something else is left alone.
 * The journal goes last on these paths, so that a recovery which is itself cut off can be taken up
 * again. What was done lands in `run.notes`; what cannot be done stops the run.
 */
#include "driver_file/save_journal.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "driver_file/driver_backup.h"
#include "image/span_journal.h"

namespace kormix {

namespace {

// Cuts the last part off by its length and so keeps the separator: "d/X.COM" gives "d/" and
// "X.COM" gives an empty string. A name can therefore be appended directly in both cases.
std::string folder_of(const std::string& path) {
    return path.substr(0, path.size() - std::filesystem::path(path).filename().string().size());
}

std::string last_part_of(const std::string& path) {
    return path.substr(folder_of(path).size());
}

// A journal names its files by their last part, beside the driver, so that a run from another
// folder finds them; never a name that leads elsewhere.
bool plain_name(const std::string& name) {
    // "." and ".." hold no separator, so they need tests of their own. Both kinds of slash are
    // refused on every platform.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// What an interrupted save left, as full paths. An empty `copy` means there is nothing to rename
// or delete, either because the journal names no files or because the copy is gone; `backup`
// matters only while `copy` is set.
struct Leftovers {
    std::string journal;  // where the journal is
    std::string copy;     // the backup's copy it names, where it is still there
    std::string backup;   // the name the copy was to take
};

[[noreturn]] void stop(Installer& run, const std::string& text) {
    fatal_stop(run, text.c_str());
}

// A writer of 0 stands for an unknown process, and the text then leaves the number out.
std::string in_progress(const Installer& run, uint64_t writer) {
    return "The driver file " + run.file_path + " is being changed by another run of this program" +
           (writer != 0 ? " (process " + std::to_string(writer) + ")" : std::string()) +
           "; nothing was written. Try again when it has finished.";
}

void remove_copy(Installer& run, const Leftovers& left) {
    if (!left.copy.empty()) {
        run.files.remove(left.copy);
    }
}

void remove_found_journal(Installer& run, const Leftovers& left) {
    if (remove_journal(run.files, run.file_path) != 0) {
        stop(run, "An earlier run's journal " + left.journal + " could not be removed: " +
                      std::strerror(run.files.last_error()) + ". Nothing was written.");
    }
}

// The driver as the journal finds it, put right; what was done.
std::string put_right(Installer& run, const Journal& journal, const Leftovers& left) {
    std::unique_ptr<DriverFile> driver = run.files.open_read_write(run.file_path);
    std::optional<TargetState> state;
    if (driver) {
        state = target_state(*driver, journal);
    }
    // No state means that the open failed or that the driver could not be compared. The error
    // comes from whichever object failed, and is taken before the driver is let go.
    if (!state) {
        const int error = driver ? driver->error() : run.files.last_error();
        driver.reset();
        stop(run, "The driver file could not be read to finish an earlier run's save: " +
                      std::string(std::strerror(error)) + ". Nothing was written.");
    }
    const std::string copy_said =
        left.copy.empty() ? std::string() : " and its unfinished backup copy " + left.copy;
    switch (*state) {
        // Neither direction is right here: rolling back would undo another program's work, and
        // finishing would make a backup that does not belong to this driver. Everything stays for
        // the user to judge.
        case TargetState::other:
            driver.reset();
            stop(run,
                 "The driver file was changed since an earlier run ended in the middle of its "
                 "save, so what that run left is kept as it is: its journal " +
                     left.journal +
                     (left.copy.empty() ? std::string()
                                        : " and its copy of the old driver file " + left.copy) +
                     ". Nothing was written. Remove them once you have checked the driver file.");
        case TargetState::partly:
            // The journal is removed only after this succeeds, since it holds the old bytes that
            // another try would need.
            if (!roll_back_spans(*driver, journal)) {
                const int error = driver->error();
                driver.reset();
                stop(run,
                     "An earlier run ended in the middle of writing the driver file, and its old "
                     "bytes could not be put back from the journal " +
                         left.journal + ": " + std::strerror(error) +
                         ". Nothing else was written; the journal is kept for the next run.");
            }
            driver.reset();
            // The copy goes before the journal that names it. Were the run to end between the two,
            // the next one would find the driver in its old state and no copy, and would only have
            // the journal to remove.
            remove_copy(run, left);
            remove_found_journal(run, left);
            return "An earlier run ended in the middle of writing the driver file: its old bytes "
                   "were put back from the journal " +
                   left.journal + ", which was then removed" +
                   (left.copy.empty() ? "."
                                      : ", with the unfinished backup copy " + left.copy + ".");
        // The driver still has its old bytes, so the copy is dropped rather than renamed and any
        // older backup keeps its name.
        case TargetState::before:
            driver.reset();
            remove_copy(run, left);
            remove_found_journal(run, left);
            return "An earlier run ended in the middle of its save, before it wrote the driver "
                   "file; its journal " +
                   left.journal + copy_said + (left.copy.empty() ? " was" : " were") + " removed.";
        case TargetState::after:
            break;
    }
    driver.reset();
    std::string said =
        "An earlier run ended in the middle of its save, after it wrote the driver "
        "file: ";
    // No copy is left when the earlier run ended after its rename but before it removed the
    // journal; then only the journal remains to be cleared.
    if (!left.copy.empty()) {
        // The flush is tried only after a successful rename, and the journal is not removed until
        // both have worked, so that the new name is on the disk before the record of it goes.
        if (!run.files.rename_over(left.copy, left.backup) ||
            !run.files.flush_folder(left.backup)) {
            stop(run,
                 "An earlier run ended in the middle of its save, after it wrote the driver "
                 "file, and its copy of the old driver file " +
                     left.copy + " could not be put in place as " + left.backup + ": " +
                     std::strerror(run.files.last_error()) +
                     ". Nothing was written; both are kept with the journal " + left.journal + ".");
        }
        said += "the old driver file was put in place as its backup " + left.backup + ", and ";
    }
    remove_found_journal(run, left);
    return said + "its journal " + left.journal + " was removed.";
}

}  // namespace

// Returns nothing on success, otherwise a clause without a capital or a full stop at its start and
// end, for the caller to build into its own message.
std::optional<std::string> begin_save_journal(Installer& run, const PendingBackup& backup) {
    Journal journal;
    JournalSpan span;
    // The old bytes come from `loaded_bytes`, because `image` already holds the edited settings.
    // Both sides are `loaded_length` bytes long.
    span.before = run.loaded_bytes;
    span.after.assign(run.image.data(), run.image.data() + run.image.loaded_length);
    journal.spans.push_back(std::move(span));
    // The order is fixed: finish_interrupted_save reads the copy's name from the first place and
    // the backup's from the second.
    journal.files = {last_part_of(backup.temporary), last_part_of(backup.target)};
    journal.writer = run.files.process_id();
    journal.writer_locked = run.files.locks();
    const int error = write_journal(run.files, run.file_path, journal);
    if (error == 0) {
        return std::nullopt;
    }
    const std::string name = journal_name(run.file_path);
    if (error == EEXIST) {
        return "its journal's name " + name +
               " is taken by a file this program did not make (move it away)";
    }
    return "its journal " + name + ": " + std::strerror(error);
}

// A failure is returned rather than stopping the run, because by now the driver is either fully
// saved or back as it was, and the caller adds the text to what it reports.
std::optional<std::string> end_save_journal(Installer& run) {
    if (remove_journal(run.files, run.file_path) == 0) {
        return std::nullopt;
    }
    return "The save's journal " + journal_name(run.file_path) +
           " could not be removed: " + std::strerror(run.files.last_error()) +
           "; the next run removes it.";
}

// With `writing`, load_driver calls this with the driver's lock held and its own open of the
// driver closed. Without it nothing on disk is changed, and a leftover journal only yields a note.
void finish_interrupted_save(Installer& run, bool writing) {
    const LockWait& wait = run.options.wait;
    using Kind = FoundJournal::Kind;
    FoundJournal found = find_journal(run.files, run.file_path);
    // A journal whose writer is still at work is waited for as a lock is, where --wait asks.
    if (writing && (found.kind == Kind::whole || found.kind == Kind::unfinished) &&
        !writer_ended(found, run.files)) {
        wait.until([&] {
            // Looked up afresh at each try, so that `found` describes the journal as it stands
            // when the wait ends. A journal that has vanished means there is nothing left to
            // finish.
            found = find_journal(run.files, run.file_path);
            return found.kind == Kind::none || writer_ended(found, run.files);
        });
    }
    // A file at the journal's place that this program did not write is left alone: a save that
    // needs a journal says so when it cannot make one.
    if (found.kind == Kind::none || found.kind == Kind::not_ours) {
        return;
    }
    if (!writing) {
        run.notes.push_back(
            "An earlier run ended in the middle of its save of this driver file, which may "
            "therefore be partly written; the next run that may write it puts it right first "
            "(its journal is " +
            found.path + ").");
        return;
    }
    if (found.kind == Kind::unreadable) {
        stop(run, "The journal " + found.path + " of an earlier run's save could not be read: " +
                      std::strerror(found.error) + ". Nothing was written.");
    }
    // Asked again because the wait may have given up with the writer still at work.
    if (!writer_ended(found, run.files)) {
        stop(run, in_progress(run, found.journal.writer));
    }
    // The journal is written before the copy and the driver are touched, so an incomplete one
    // leaves nothing to undo.
    if (found.kind == Kind::unfinished) {
        if (remove_journal(run.files, run.file_path) != 0) {
            stop(run, "An earlier run's unfinished journal " + found.path +
                          " could not be removed: " + std::strerror(run.files.last_error()) +
                          ". Nothing was written.");
        }
        run.notes.push_back(
            "An earlier run ended as it began its save, before it changed anything; its "
            "unfinished journal " +
            found.path + " was removed.");
        return;
    }
    const Journal& journal = found.journal;
    Leftovers left;
    left.journal = found.path;
    if (!journal.files.empty()) {
        // These names are about to be deleted or renamed over, so a journal with one name, three
        // names or a path such as "../X" is refused before any file is touched.
        if (journal.files.size() != 2 || !plain_name(journal.files[0]) ||
            !plain_name(journal.files[1])) {
            stop(run, "The journal " + found.path +
                          " names files outside its folder; it was left as it is. Nothing was "
                          "written.");
        }
        const std::string folder = folder_of(run.file_path);
        const std::string copy = folder + journal.files[0];
        // A missing copy, or something other than a regular file under its name, leaves `copy`
        // empty, and the later steps then keep away from it.
        if (run.files.look_at_exactly(copy).kind == NameKind::regular) {
            left.copy = copy;
        }
        left.backup = folder + journal.files[1];
    }
    // put_right returns only when the recovery worked; its failures stop the run, so no note
    // claims a repair that was not made.
    run.notes.push_back(put_right(run, journal, left));
}

}  // namespace kormix
