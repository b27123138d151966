#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// A rollback journal for a save that changes its target in more than one place, or that makes
// other files besides it: before the first write, the old and the new bytes of every place and
// the names of the files it makes are kept in a file beside the target, flushed to disk; it is
// removed once the last write is on the disk. A run that finds one left by a run that ended in
// the middle knows from it which files are that run's and what the target held before.

// One run of bytes a save changes in its target.
struct JournalSpan {
    uint64_t offset{};
    std::vector<uint8_t> before;  // what the place held when the save began
    std::vector<uint8_t> after;   // what the save puts there: as long as `before`
};

struct Journal {
    std::vector<JournalSpan> spans;
    // The files the save makes beside the target, or names it renames one to, in the order it
    // uses them (for a backup: its copy, then the backup's name), so that the run after an
    // interrupted save can tell what is its own.
    std::vector<std::string> files;
    // Who wrote it: the process's number, and whether it held the target's lock. A run that
    // holds the lock now knows that a locking writer has ended; of one that took no lock (where
    // the system offers none) only the process can tell.
    uint64_t writer = 0;
    bool writer_locked = false;
};

// A name beside `path` for a file of the program's own making: the last part of `path` with
// `suffix` added, cut short where the system's limit on a name's length (255 bytes) would refuse
// it, and then told apart from other cut names by a digest of the whole name.
std::string name_beside(const std::string& path, const std::string& suffix);

// Where the journal of a save of `target` lies, and whether a path is a journal's.
std::string journal_name(const std::string& target);
bool is_journal_name(const std::string& path);

// What stands at the journal's place.
struct FoundJournal {
    enum class Kind {
        none,        // nothing there
        unreadable,  // something that could not be read; `error` says why
        not_ours,    // a file this program did not write, or not a file at all
        unfinished,  // one this program began but did not finish (or an empty file): its target
                     // was never written
        whole,       // a whole journal, in `journal`
    };
    Kind kind = Kind::none;
    std::string path;
    Journal journal;
    int error = 0;
};
FoundJournal find_journal(DriverFiles& files, const std::string& target);

// Writes the journal of a save of `target` as a new file (never over anything there) and makes
// it and its folder's entry durable. The system's error number when that fails (nothing of it is
// left then), else 0.
int write_journal(DriverFiles& files, const std::string& target, const Journal& journal);

// Removes the journal and makes its removal durable; the system's error number, or 0.
int remove_journal(DriverFiles& files, const std::string& target);

// How the target's bytes stand against a journal: each place wholly as before, wholly as after,
// each byte one or the other (a write cut short), or something else (another program changed
// it since). Where `before` and `after` agree the target counts as before.
enum class TargetState { before, after, partly, other };

// Reads the places of the journal's spans in `target`; none when a read fails (`target.error()`).
std::optional<TargetState> target_state(DriverFile& target, const Journal& journal);

// Writes every span's `after` bytes at its place and makes them durable. False when a write or
// the flush fails (`target.error()`).
bool write_spans(DriverFile& target, const Journal& journal);

// Puts every span's `before` bytes back where the target holds others, and makes them durable:
// only the bytes a save changed are written, so a sparse target on a full disk takes them back
// in the blocks they were written to. False when a write or the flush fails.
bool roll_back_spans(DriverFile& target, const Journal& journal);

// Whether the run that left `found` has certainly ended: one that held the target's lock, which
// the caller holds now where the files take locks, or one whose process runs no more. A journal
// still being written by a run that takes no lock tells nothing of its writer.
bool writer_ended(const FoundJournal& found, const DriverFiles& files);

// For a target whose journal names no other files (a memory image, a disk image). The save:
// the journal, then the spans, flushed, then the journal removed. A write that fails puts the
// old bytes back and removes the journal; where even that fails the journal stays, for the next
// run to put them back.
enum class SpanSave { written, restored, kept_for_next_run, not_begun };
SpanSave save_spans(DriverFiles& files, const std::string& target_path, DriverFile& target,
                    const Journal& journal, int& error);

// Before such a target is read, with its lock held: what a save that ended in the middle left,
// put right as finish_interrupted_save does for a driver. `what` names the target in the words
// said ("memory file 'pc.img'"). A problem when the run cannot go on; else `note` says what was
// done, empty where there was nothing to do.
std::optional<std::string> finish_interrupted_spans(DriverFiles& files,
                                                    const std::string& target_path,
                                                    DriverFile& target, const std::string& what,
                                                    std::string& note);

}  // namespace kormix
