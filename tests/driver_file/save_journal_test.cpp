/*
 * Plants beside an in-memory driver what an earlier run could have left behind, then runs the
 * whole dialogue and checks how the leftovers were dealt with. A single table drives it: each case
 * gives the driver's bytes, a function that adds the journal and other files, and the options of
 * the new run. The outcome is judged by exit status, driver bytes, the full list of file names,
 * and the messages that reach the face instead of the transcript. The expected saved bytes come
 * from an undisturbed run with the same answers.
 */
#include "driver_file/save_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "image/span_journal.h"
#include "run/installation_run.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::run_dialogue;
using testing::RunResult;
using testing::RunSetup;
using testing::strip_markers;

// Has to be the very name the program derives from the driver's, since some cases add a file under
// it directly instead of going through write_journal.
constexpr const char* journal = "TARNWICK.COM.kormix-journal";
constexpr const char* copy = "TARNWICK.COM.kormix-backup-abc123.tmp";

// What the run tells outside the dialogue.
class ToldFace : public RunFace {
public:
    // Notes and stop messages go into one string, so a case can check the wording without saying
    // which of the two calls brought it.
    void noted(const std::string& note, const std::string& /*file*/) override { told += note; }
    void stopped(const std::string& message, const std::string& /*file*/) override {
        told += message;
    }
    std::string told;
};

std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        // Inverting every bit makes the byte differ from the old one whatever its value was. The
        // range excludes its end, so 200 to 205 changes bytes 200 through 204, and the end must
        // not lie beyond the vector.
        bytes[i] ^= 0xFF;
    }
    return bytes;
}

// An earlier run's journal of a save from `before` to `after`, naming its copy and the backup.
void plant_journal(MemoryDriverFiles& files, const std::vector<uint8_t>& before,
                   const std::vector<uint8_t>& after, bool locked = true, uint64_t writer = 7) {
    Journal planted;
    // One span from offset 0 covers the whole driver, so any byte of it can be judged against its
    // old and its new value.
    planted.spans.push_back({0, before, after});
    planted.files = {copy, "TARNWICK.BAK"};
    planted.writer = writer;
    planted.writer_locked = locked;
    // The ASSERT macros need a function that returns void, and a failure leaves only this helper:
    // the test is marked failed but the calling case runs on.
    ASSERT_EQ(write_journal(files, "TARNWICK.COM", planted), 0);
}

// What an earlier run left when it ended in the middle of its save, as the next run finds it:
// it is put right before the driver is read, said outside the dialogue, and only the files the
// journal names are touched; what cannot be put right safely stops the run with all as it was.
TEST(InterruptedSave, IsPutRightByTheNextRunThatMayWriteOrLeftAsItIs) {
    const std::vector<uint8_t> original = build_sample_driver();
    RunSetup plain;
    plain.driver = original;
    plain.answers = "\n1F\n";
    const std::vector<uint8_t> saved = run_dialogue(plain).file;
    // Paired with a journal whose new bytes are `whole`, this is a write stopped midway: bytes 200
    // to 204 are new, 205 to 209 still old. `other` has a changed byte 300 that the journal does
    // not account for, so it must not be taken for such a write.
    const std::vector<uint8_t> half = flipped(original, 200, 205);
    const std::vector<uint8_t> whole = flipped(original, 200, 210);
    const std::vector<uint8_t> other = flipped(original, 300, 301);

    struct Case {
        const char* name;
        std::vector<uint8_t> driver;  // as the earlier run left it
        std::function<void(MemoryDriverFiles&)> left;
        bool backup;   // the new run's --backup
        bool dry_run;  // the new run only reads
        bool locks;    // the system takes locks
        int status;
        std::vector<uint8_t> driver_after;
        // Compared as a list, so the order counts: names stand in byte order, with the backup
        // before the driver and the copy before the journal.
        std::vector<std::string> names;  // every name afterwards
        const char* told;
    };
    const auto journal_and_copy = [&](const std::vector<uint8_t>& after) {
        // Takes its own copy of the new bytes because this function runs later, from the table;
        // the original is held by reference and lives as long as the test.
        return [&original, after](MemoryDriverFiles& f) {
            plant_journal(f, original, after);
            f.add_file(copy, original);
        };
    };
    // The driver's bytes decide the repair. Still all old: the journal and copy are dropped.
    // Partly new: the old bytes are put back. All new: the copy becomes the backup. The new run
    // then saves as usual, hence `saved` in all three. TARNWICK.BAK comes from the new run's own
    // option in the first case, and from the earlier run's copy in the third.
    const Case cases[] = {
        {"ended before the driver was written",
         original,
         journal_and_copy(saved),
         true,
         false,
         true,
         0,
         saved,
         {"TARNWICK.BAK", "TARNWICK.COM"},
         "before it wrote the driver file; its journal TARNWICK.COM.kormix-journal and its "
         "unfinished backup copy TARNWICK.COM.kormix-backup-abc123.tmp were removed."},
        {"ended in the middle of the driver's write",
         half,
         journal_and_copy(whole),
         false,
         false,
         true,
         0,
         saved,
         {"TARNWICK.COM"},
         "its old bytes were put back from the journal TARNWICK.COM.kormix-journal, which was then "
         "removed, with the unfinished backup copy TARNWICK.COM.kormix-backup-abc123.tmp."},
        {"ended before the copy took the backup's name",
         saved,
         journal_and_copy(saved),
         false,
         false,
         true,
         0,
         saved,
         {"TARNWICK.BAK", "TARNWICK.COM"},
         "after it wrote the driver file: the old driver file was put in place as its backup "
         "TARNWICK.BAK, and its journal TARNWICK.COM.kormix-journal was removed."},
        {"changed by another program since",
         other,
         journal_and_copy(saved),
         false,
         false,
         true,
         1,
         other,
         {"TARNWICK.COM", copy, journal},
         "The driver file was changed since an earlier run ended in the middle of its save, so "
         "what that run left is kept as it is"},
        {"a journal cut short",
         original,
         [&](MemoryDriverFiles& f) {
             f.add_file(journal, {'k', 'o', 'r'});
         },
         false,
         false,
         true,
         0,
         saved,
         {"TARNWICK.COM"},
         "its unfinished journal TARNWICK.COM.kormix-journal was removed."},
        {"a file of the journal's name that is no journal",
         original,
         [](MemoryDriverFiles& f) {
             // Unlike the three bytes of the case before, these are not taken for an unfinished
             // journal, so the file must survive. The save still goes through, whereas the next
             // case shows that asking for a backup makes the taken name a reason to stop.
             f.add_file(journal, {'n', 'o', 't', 'e'});
         },
         false,
         false,
         true,
         0,
         saved,
         {"TARNWICK.COM", journal},
         ""},
        {"so, and a backup asked for",
         original,
         [](MemoryDriverFiles& f) {
             f.add_file(journal, {'n', 'o', 't', 'e'});
         },
         true,
         false,
         true,
         1,
         original,
         {"TARNWICK.COM", journal},
         "Could not write the backup TARNWICK.BAK: its journal's name "
         "TARNWICK.COM.kormix-journal is taken by a file this program did not make (move it "
         "away). The driver file was not changed."},
        {"a dry run",
         half,
         journal_and_copy(whole),
         false,
         true,
         true,
         0,
         half,
         {"TARNWICK.COM", copy, journal},
         "which may therefore be partly written; the next run that may write it puts it right"},
        {"no locks, and the journal's writer still at work",
         half,
         [&](MemoryDriverFiles& f) {
             // With no locks to ask, the process number in the journal has to tell whether its
             // writer is still at work. Number 200 is listed as running here, so the half-written
             // driver is left alone; in the next case it is not listed, and the old bytes are put
             // back.
             plant_journal(f, original, whole, false, 200);
             f.running.insert(200);
         },
         false,
         false,
         false,
         1,
         half,
         {"TARNWICK.COM", journal},
         "is being changed by another run of this program (process 200); nothing was written."},
        {"no locks, and the journal's writer gone",
         half,
         [&](MemoryDriverFiles& f) { plant_journal(f, original, whole, false, 200); },
         false,
         false,
         false,
         0,
         saved,
         {"TARNWICK.COM"},
         "its old bytes were put back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = plain;
        setup.driver = c.driver;
        setup.options.backup = c.backup;
        setup.options.dry_run = c.dry_run;
        setup.prepare = [&](MemoryDriverFiles& f) {
            f.takes_locks = c.locks;
            c.left(f);
        };
        ToldFace face;
        setup.face = &face;
        const RunResult result = run_dialogue(setup);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.file, c.driver_after);
        EXPECT_EQ(result.names, c.names);
        // Whichever run made the backup, it must hold the driver from before any save. The count
        // comes first because at() throws for a name that is not there.
        if (result.contents.count("TARNWICK.BAK") != 0) {
            EXPECT_EQ(result.contents.at("TARNWICK.BAK"), original);
        }
        if (result.contents.count(copy) != 0) {
            EXPECT_EQ(result.contents.at(copy), original);
        }
        EXPECT_NE(face.told.find(c.told), std::string::npos) << face.told;
        // A dry run ends with status 0 as well but has saved nothing, so it must not print the
        // success line.
        EXPECT_EQ(strip_markers(result.transcript).find(testing::success_line) != std::string::npos,
                  c.status == 0 && !c.dry_run);
    }
}

}  // namespace
}  // namespace kormix
