/*
 * Runs the program's dialogue against driver files held in memory and checks the transcript, the
 * exit status and the bytes left in the file. The end-to-end tests fill a RunSetup with a built
 * driver, answers and faults, pass it to run_dialogue and compare the result; tests that look
 * between two steps call ask_driver_name and load_driver on a StepFixture instead. Open and close
 * faults are chosen by number: open 1 is the load's, open 2 the save's, and later ones belong to
 * putting the old bytes back. The retry tests compare operation or open counts, so an added or
 * dropped file operation shows up as a failure here.
 */
#include "driver_file/driver_file_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "driver_builder.h"
#include "support/run_fixture.h"
#include "support/step_fixture.h"

namespace kormix {
namespace {

using testing::banner_title;
using testing::name_prompt;
using testing::run_dialogue;
using testing::RunSetup;
using testing::strip_markers;
using testing::success_line;

const std::string banner_text = std::string(77, ' ') + "\n" + std::string(77, ' ') + "\n" +
                                banner_title + std::string(16, ' ') + "\n" + std::string(77, ' ') +
                                "\n";
// The line holding one space is printed after the colour has gone back to 07, as the banner test
// shows. It is kept here and not in banner_text, so that the two joined give the plain opening of
// a run without a gap or a doubled line.
const std::string name_question = std::string(" \n") + name_prompt;

TEST(Banner, TwoBlankBarsInSevenThenTheTitleAndABarInNine) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    const auto result = run_dialogue(setup);
    const std::string bar(77, ' ');
    // The colour markers are part of the expected text, so the raw transcript is compared;
    // strip_markers would hide a bar printed in the wrong colour. Cutting the transcript to the
    // expected length lets the later dialogue change freely, and a transcript that is too short
    // simply compares unequal.
    const std::string expected = "{07}" + bar + "\n" + bar + "\n{09}" + banner_title +
                                 std::string(16, ' ') + "\n" + bar + "\n{07} \n";
    EXPECT_EQ(result.transcript.substr(0, expected.size()), expected);
}

// Every fatal stop of the file steps: its exact text after the dialogue so far, status 1, and
// the file as it was.
struct StopCase {
    // Also becomes the last part of the test's name, so it must be unique within the table and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::function<void(RunSetup&)> arrange;
    std::string answers;
    std::string tail;  // what the transcript ends with, markers removed
};

// GoogleTest finds this overload through the namespace of StopCase and uses it to show the
// parameter. Without it a failure would show the struct as raw bytes, so it has to stay in the
// same namespace as the type.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class FatalStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(FatalStops, PrintTheMessageAndLeaveTheFile) {
    const StopCase& c = GetParam();
    RunSetup setup;
    setup.driver = build_sample_driver();
    // Runs after the sample driver is in place, so a case may damage or replace it, and before the
    // answers are set, so answers given by an arrange function would be overwritten by the case's
    // own.
    c.arrange(setup);
    setup.answers = c.answers;
    const auto result = run_dialogue(setup);
    EXPECT_EQ(result.status, 1);
    const std::string plain = strip_markers(result.transcript);
    // Stops the test before the subtraction below: sizes are unsigned, so a transcript shorter
    // than the tail would wrap to a huge start position and substr would throw.
    ASSERT_GE(plain.size(), c.tail.size());
    EXPECT_EQ(plain.substr(plain.size() - c.tail.size()), c.tail);
    EXPECT_EQ(plain.find(success_line), std::string::npos);
    // Compared with the driver as arranged, so a file that was damaged on purpose must keep its
    // damage. This holds even for the case that ends with a warning of a partly written file:
    // there the flushes fail, not the writes, so the old bytes are in memory although the run
    // cannot vouch for them.
    EXPECT_EQ(result.file, setup.driver);
}

// Starts from the default settings and lets a case change just the fields it is about, so that a
// refusal can be put down to that one change.
DriverSettings with(std::function<void(DriverSettings&)> change) {
    DriverSettings s;
    change(s);
    return s;
}

// A name that is not found is tried again with .COM added, even if it ends so already, which is
// why X.COM is reported as X.COM.COM. The default name carries a trailing space in the prompt, and
// that space survives into "TARNWICK.COM .COM".
INSTANTIATE_TEST_SUITE_P(
    Cases, FatalStops,
    ::testing::Values(
        StopCase{"no_such_file_is_retried_with_com", [](RunSetup&) {}, "X.COM\n",
                 name_question + "\nFile X.COM.COM does not exist!\n"
                                 "Please re-run this program with a different driver name.\n"},
        StopCase{"default_name_missing", [](RunSetup& s) { s.file_name = "OTHER.COM"; }, "",
                 name_question + "\nFile TARNWICK.COM .COM does not exist!\n"
                                 "Please re-run this program with a different driver name.\n"},
        StopCase{"load_open_fails", [](RunSetup& s) { s.faults.fail_open = 1; }, "",
                 "\n\nDisk file I/O error, could not read driver file.\nTARNWICK.COM: Input/output "
                 "error\n"},
        // A file system that cannot lock, or one mounted read-only, is told as what it is.
        StopCase{"file_system_takes_no_locks", [](RunSetup& s) { s.faults.lock_error = ENOLCK; },
                 "",
                 "\n\nThe driver file cannot be locked: its file system takes no locks, so this "
                 "program cannot keep another run out. Nothing was written.\nTARNWICK.COM: No "
                 "locks available\n"},
        StopCase{"locks_not_implemented", [](RunSetup& s) { s.faults.lock_error = ENOSYS; }, "",
                 "\n\nThe driver file cannot be locked: its file system takes no locks, so this "
                 "program cannot keep another run out. Nothing was written.\nTARNWICK.COM: " +
                     std::string(std::strerror(ENOSYS)) + "\n"},
        StopCase{"locks_not_supported", [](RunSetup& s) { s.faults.lock_error = EOPNOTSUPP; }, "",
                 "\n\nThe driver file cannot be locked: its file system takes no locks, so this "
                 "program cannot keep another run out. Nothing was written.\nTARNWICK.COM: " +
                     std::string(std::strerror(EOPNOTSUPP)) + "\n"},
        StopCase{"file_system_is_read_only",
                 [](RunSetup& s) {
                     // The same open fails as in load_open_fails; the error number alone turns the
                     // general read message into the one about a read-only file system.
                     s.faults.fail_open = 1;
                     s.faults.error = EROFS;
                 },
                 "",
                 "\n\nThe driver file cannot be written: it lies on a read-only file system. "
                 "Nothing was written.\nTARNWICK.COM: Read-only file system\n"},
        StopCase{"read_fails", [](RunSetup& s) { s.faults.read = true; }, "",
                 "\n\nDisk file I/O error, could not read driver file.\nTARNWICK.COM: Input/output "
                 "error\n"},
        StopCase{"signature_bytes_swapped",
                 [](RunSetup& s) {
                     s.driver = build_driver(with([](DriverSettings& d) { d.signature = 0x3240; }));
                 },
                 "", "\n\nThis is not a current QMT file.\n"},
        // An empty file reads as one, not as a failed read.
        StopCase{"empty_file", [](RunSetup& s) { s.driver.clear(); }, "",
                 "\nThis is not a current QMT file.\n"},
        StopCase{"file_too_short_for_a_signature",
                 [](RunSetup& s) {
                     // Five bytes are too few for the signature check, and the file must then be
                     // refused as not current, not as damaged. The next case keeps 20 bytes,
                     // enough to pass that check, and so gets the message about settings outside
                     // the file.
                     s.driver = {0xEB, 0x18, 0x90, 0x90, 0x32};
                 },
                 "", "\nThis is not a current QMT file.\n"},
        StopCase{"header_only_file", [](RunSetup& s) { s.driver.resize(20); }, "",
                 "\nDriver file is damaged: its settings lie outside the file.\n"},
        StopCase{"pointer_below_program_base",
                 [](RunSetup& s) {
                     // Pointers count from 0x0100, the address of the file's first byte, so 0x00F0
                     // would lie 16 bytes before the file. Subtracting the base without a check
                     // would give a negative or wrapped offset.
                     s.driver =
                         build_driver(with([](DriverSettings& d) { d.palette_pointer = 0x00F0; }));
                 },
                 "", "\nDriver file is damaged: its settings lie outside the file.\n"},
        StopCase{"color_block_past_the_end_of_the_file",
                 [](RunSetup& s) {
                     // The colour block is 276 bytes long. Here it starts at offset 600 - 275 =
                     // 325 and would end at 601, one byte past the 600 in the file.
                     s.driver = build_driver(with([](DriverSettings& d) {
                         d.file_length = 600;
                         d.colors_pointer = 0x0100 + 600 - 275;
                     }));
                 },
                 "", "\nDriver file is damaged: its settings lie outside the file.\n"},
        StopCase{"resolution_copy_reaches_past_the_image",
                 [](RunSetup& s) {
                     // The load holds at most 4096 bytes. The record starts at offset 4081 and its
                     // 16 bytes would reach 4097, one more than the image has.
                     s.driver = build_driver(with(
                         [](DriverSettings& d) { d.resolution_pointer = 0x0100 + 4096 - 15; }));
                 },
                 "", "\nDriver file is damaged: its settings lie outside the file.\n"},
        StopCase{"save_open_fails",
                 [](RunSetup& s) {
                     // Open 1 must succeed for the run to get as far as saving. Nothing has been
                     // written when open 2 fails, so the expected text has no line about restoring
                     // old contents.
                     s.faults.fail_open = 2;
                     s.faults.error = EACCES;
                 },
                 "",
                 "\nDisk file I/O error, could not write file.\n"
                 "TARNWICK.COM: Permission denied\n"},
        StopCase{"save_write_fails", [](RunSetup& s) { s.faults.write = true; }, "",
                 "\nDisk file I/O error, could not write file.\nTARNWICK.COM: Input/output error\n"
                 "The old contents of the driver file were restored.\n"},
        // A write that put nothing has nothing to put back, so a flush that fails loses nothing.
        StopCase{"save_write_and_every_flush_fail",
                 [](RunSetup& s) {
                     s.faults.write = true;
                     s.faults.sync = true;
                 },
                 "",
                 "\nDisk file I/O error, could not write file.\nTARNWICK.COM: Input/output error\n"
                 "The old contents of the driver file were restored.\n"},
        StopCase{"save_close_fails", [](RunSetup& s) { s.faults.fail_close = 2; }, "",
                 "\nDisk file I/O error, could not write file.\nTARNWICK.COM: Input/output error\n"
                 "The old contents of the driver file were restored.\n"},
        StopCase{"save_flush_fails", [](RunSetup& s) { s.faults.sync = true; }, "",
                 "\nDisk file I/O error, could not write file.\nTARNWICK.COM: Input/output error\n"
                 "The driver file may be partly written: its old contents could not be "
                 "restored.\n"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Each block may end at the last byte the load holds, and not one byte further: the check counts
// each block's own extent (the resolution record by the 16 bytes a resident update copies).
TEST(LoadDriver, EachBlockMayEndWhereTheFileEndsAndNoFurther) {
    struct Case {
        const char* name;
        uint16_t DriverSettings::*pointer;
        size_t extent;
    };
    // The extents are written out as numbers and not taken from the program, so a changed bounds
    // check cannot quietly change what is expected of it.
    const Case cases[] = {
        {"vector", &DriverSettings::vector_pointer, 2},
        {"resolution", &DriverSettings::resolution_pointer, 16},
        {"configuration", &DriverSettings::config_pointer, 3},
        {"cursor colours", &DriverSettings::cursor_colors_pointer, 4},
        {"autoshade", &DriverSettings::autoshade_pointer, 12},
        {"colours", &DriverSettings::colors_pointer, 276},
        {"palette", &DriverSettings::palette_pointer, 16},
    };
    // Must stay large enough for the default places of the other blocks: only one pointer is moved
    // at a time, and the rounds with nothing past the end expect no complaint about any block.
    constexpr size_t length = 1000;
    for (const Case& c : cases) {
        for (const size_t past : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + (past != 0 ? ", a byte past the end" : ""));
            DriverSettings settings;
            settings.file_length = length;
            // For the colours this gives 256 + 1000 - 276 = 980, file offset 724, so the block
            // ends at exactly 1000; with past = 1 it ends at 1001 and must be refused. The member
            // access binds before the .* operator, so c.pointer picks which field of settings is
            // set.
            settings.*c.pointer = static_cast<uint16_t>(0x100 + length - c.extent + past);
            RunSetup setup;
            setup.driver = build_driver(settings);
            const std::string plain = strip_markers(run_dialogue(setup).transcript);
            EXPECT_EQ(plain.find("its settings lie outside the file") != std::string::npos,
                      past != 0);
        }
    }
}

TEST(SaveDriver, AShortWriteIsAFailureNotASuccess) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    // The write takes only part of the bytes and later writes work again, so the put-back
    // succeeds. The run has to notice the low count by itself, and it reports it as a full device.
    setup.faults.short_write = true;
    const auto result = run_dialogue(setup);
    EXPECT_EQ(result.status, 1);
    const std::string plain = strip_markers(result.transcript);
    EXPECT_NE(plain.find("\nDisk file I/O error, could not write file.\n"
                         "TARNWICK.COM: No space left on device\n"
                         "The old contents of the driver file were restored.\n"),
              std::string::npos);
    EXPECT_EQ(plain.find(success_line), std::string::npos);
    EXPECT_EQ(result.file, setup.driver);
}

// Putting the old bytes back is the last chance to keep the driver whole, so a failure of it gets
// exactly one more try: through the same file after a failed flush, through a new open after a
// failed close.
TEST(SaveDriver, AFailedPutBackIsTriedOnceMore) {
    // The baseline for the counts below. Both runs must give the same answers, or the difference
    // would include work that has nothing to do with the put-back.
    RunSetup clean;
    clean.driver = build_sample_driver();
    clean.answers = "\n1F\n";
    const int clean_operations = run_dialogue(clean).file_operations;

    // Every flush fails: the check of what the file holds (a rewind and a read), then two
    // put-backs, each a rewind, a write and a flush, beyond the clean run.
    RunSetup flush = clean;
    flush.faults.sync = true;
    // The save's own write and its failed flush are matched by those of the clean run, so only the
    // check and the two put-backs remain: 2 + 6 = 8. A third try would make it 11.
    EXPECT_EQ(run_dialogue(flush).file_operations - clean_operations, 2 + 2 * 3);

    struct Case {
        const char* name;
        bool every_reopen_fails;  // else only the first
        int opens;                // the load's, the save's and the reopens
        bool restored;
    };
    const Case cases[] = {
        {"the first reopen fails", false, 4, true},
        {"every reopen fails", true, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = clean;
        setup.faults.fail_close = 2;  // the save's close
        int opens = 0;
        // Called with the number of each open. Setting fail_open to that number makes this very
        // open fail; when the first case gets to open 4, fail_open still says 3, so the second try
        // goes through. The last number seen is the total of opens, and a further retry would
        // raise it to 5.
        setup.before_open = [&](MemoryDriverFiles& files, int number) {
            opens = number;
            if (number == 3 || (c.every_reopen_fails && number > 3)) {
                files.faults.fail_open = number;
            }
        };
        const auto result = run_dialogue(setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(opens, c.opens);
        const std::string plain = strip_markers(result.transcript);
        EXPECT_EQ(
            plain.find("The old contents of the driver file were restored.\n") != std::string::npos,
            c.restored)
            << plain;
        // Without a put-back the file may still hold what the save wrote, so its bytes are
        // compared only when the run claims to have restored them.
        if (c.restored) {
            EXPECT_EQ(result.file, setup.driver);
        }
    }
}

// A disk that stops taking bytes, with no error to say so: the put-back gives up after its second
// try, and says the driver may be partly written, rather than writing nothing for ever.
TEST(SaveDriver, APutBackThatGetsNothingWrittenGivesUp) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = "\n1F\n";
    const int clean_operations = run_dialogue(setup).file_operations;
    setup.faults.short_write = true;
    // Together with short_write this lets the save's first write through in part and then takes
    // nothing more, so neither put-back makes progress.
    setup.faults.stall = true;
    const auto result = run_dialogue(setup);
    // Beyond a clean run's: the check of what the file holds (a rewind and a read), then two
    // put-backs, each a rewind and a write that gets nothing done, and no flush.
    EXPECT_EQ(result.file_operations - clean_operations, 2 + 2 * 2 - 1);
    EXPECT_EQ(result.status, 1);
    const std::string plain = strip_markers(result.transcript);
    EXPECT_NE(plain.find("\nThe driver file may be partly written: its old contents could not be "
                         "restored.\n"),
              std::string::npos)
        << plain;
    EXPECT_EQ(plain.find(success_line), std::string::npos);
    ASSERT_EQ(result.file.size(), setup.driver.size());  // never resized
    const size_t loaded = std::min<size_t>(setup.driver.size(), 4096);
    // The larger half when the count is odd: 4096 loaded bytes give 2048, and 701 would give 351.
    // The bytes before this point may be new ones, so only those from here on are compared with
    // the old driver.
    const size_t written = loaded - loaded / 2;  // by the save's short write
    EXPECT_TRUE(std::equal(result.file.begin() + static_cast<std::ptrdiff_t>(written),
                           result.file.end(),
                           setup.driver.begin() + static_cast<std::ptrdiff_t>(written)));
}

TEST(SaveDriver, WritesOnlyTheLoadedBytesInPlace) {
    // One length below the 4096 bytes a load holds, one equal to it and one above. A save that
    // padded the file to 4096 would fail at 700, and one that cut it there would lose the last 904
    // bytes at 5000.
    for (size_t length : {size_t{700}, size_t{4096}, size_t{5000}}) {
        DriverSettings s;
        s.file_length = length;
        RunSetup setup;
        setup.driver = build_driver(s);
        const auto result = run_dialogue(setup);
        EXPECT_EQ(result.status, 0) << length;
        EXPECT_EQ(result.file, setup.driver) << length;
    }
}

TEST(DriverName, ARunOpensWithTheNamePromptAndEndsWithTheSuccessLines) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    const auto result = run_dialogue(setup);
    const std::string plain = strip_markers(result.transcript);
    // The head goes on to the newline after the prompt, so nothing may be printed between the
    // banner and the question.
    const std::string head = banner_text + name_question + "\n";
    const std::string tail = "\n" + std::string(success_line) + "\n \n";
    EXPECT_EQ(plain.substr(0, head.size()), head);
    ASSERT_GE(plain.size(), tail.size());
    EXPECT_EQ(plain.substr(plain.size() - tail.size()), tail);
}

struct NameCase {
    const char* name;
    std::vector<std::string> files;  // files present, each holding the sample driver
    std::string answer;
    std::string opened;  // the file the run must write back
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverNames : public ::testing::TestWithParam<NameCase> {};

// Asks the file layer directly, without a dialogue. An exact match comes first; otherwise case is
// ignored and the first name in byte order wins, so Ab.COM beats aB.COM because 'A' is 0x41 and
// 'a' is 0x61. The result is the name as stored, not as typed.
TEST_P(DriverNames, FindTheFileTheOperatorMeant) {
    const NameCase& c = GetParam();
    MemoryDriverFiles files;
    for (const std::string& f : c.files) {
        files.add_file(f, {1});
    }
    const std::optional<std::string> found = files.find(c.answer);
    ASSERT_TRUE(found.has_value()) << c.answer;
    EXPECT_EQ(*found, c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverNames,
    ::testing::Values(NameCase{"exact", {"MYDRV.COM"}, "MYDRV.COM", "MYDRV.COM"},
                      NameCase{"lower_case_answer", {"MYDRV.COM"}, "mydrv.com", "MYDRV.COM"},
                      NameCase{"exact_wins_over_case", {"a.com", "A.COM"}, "a.com", "a.com"},
                      NameCase{"first_in_byte_order", {"Ab.COM", "aB.COM"}, "ab.com", "Ab.COM"},
                      NameCase{"folder_part_kept", {"d/X.COM", "X.COM"}, "d/x.com", "d/X.COM"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(DriverName, ComIsAppendedAndTheFoundFileIsWrittenBack) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.file_name = "MYDRV.COM";
    // Two lookups are needed: mydrv matches nothing, and with .COM added it matches MYDRV.COM once
    // case is ignored.
    setup.answers = "mydrv\n";
    const auto result = run_dialogue(setup);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.transcript.find("[TARNWICK.COM ]:\n"), std::string::npos);
    EXPECT_EQ(result.file, setup.driver);
}

TEST(DriverName, AReadOnlyFileIsFoundAndThenRefusedAtLoad) {
    testing::StepFixture f("\n");
    f.files.add_file("TARNWICK.COM", build_sample_driver(), /*readable=*/true, /*writable=*/false);
    // The steps are called one by one to show where the refusal falls: asking for the name needs
    // only a readable file, while loading also demands that it can be written.
    ask_driver_name(f.run);
    EXPECT_EQ(f.run.file_path, "TARNWICK.COM");
    EXPECT_THROW(load_driver(f.run), FatalStop);
    EXPECT_NE(f.transcript().find("\nDisk file I/O error, could not read driver file.\n"
                                  "TARNWICK.COM can be read but not written: Permission denied\n"),
              std::string::npos);
}

// "Does not exist" is said only of a file that does not: one that is there but cannot be opened
// is named with the reason, whichever of the two names found it.
TEST(DriverName, AFileThatExistsButCannotBeOpenedIsReportedWithTheReason) {
    struct Case {
        const char* answer;
        const char* present;
        const char* line;
    };
    // The three ways to reach the file: the default name, a name completed with .COM, and a name
    // that differs in case. The message must give the stored name, so mydrv.com is reported as
    // MYDRV.COM.
    const Case cases[] = {
        {"", "TARNWICK.COM",
         "\nFile TARNWICK.COM exists but cannot be opened: Permission denied\n"},
        {"MYDRV", "MYDRV.COM", "\nFile MYDRV.COM exists but cannot be opened: Permission denied\n"},
        {"mydrv.com", "MYDRV.COM",
         "\nFile MYDRV.COM exists but cannot be opened: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testing::StepFixture f(std::string(c.answer) + "\n");
        f.files.add_file(c.present, build_sample_driver(), /*readable=*/false);
        EXPECT_THROW(ask_driver_name(f.run), FatalStop);
        const std::string plain = f.plain();
        EXPECT_NE(plain.find(std::string(c.line) +
                             "Please re-run this program with a different driver name.\n"),
                  std::string::npos)
            << plain;
        EXPECT_EQ(plain.find("does not exist"), std::string::npos);
    }
}

TEST(DriverName, AnUnreadableEntryCountsAsMissing) {
    testing::StepFixture f("MYDRV\n");
    // The entry that matches the answer exactly cannot be read, so the search must go on to the
    // name with .COM. It is reported as unopenable only when no readable file turns up, as in the
    // test above.
    f.files.add_file("MYDRV", {1}, /*readable=*/false);
    f.files.add_file("MYDRV.COM", build_sample_driver());
    ask_driver_name(f.run);
    EXPECT_EQ(f.run.driver_path, "MYDRV.COM");
    EXPECT_EQ(f.run.file_path, "MYDRV.COM");
}

}  // namespace
}  // namespace kormix
