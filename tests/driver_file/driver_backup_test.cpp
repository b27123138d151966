// The backup beside the driver and the lock on it, through the in-memory files: what the backup
// is called, where it may not go, what happens to an earlier one, and a second run at once.
#include "driver_file/driver_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "dialogue/quiet_run.h"
#include "driver_builder.h"
#include "image/span_journal.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::run_dialogue;
using testing::RunResult;
using testing::RunSetup;
using testing::strip_markers;
using testing::success_line;

constexpr const char* first_question = "Input desired interrupt vector no";

TEST(BackupName, FollowsThePathRulesAndTheLetterCaseOfTheFoundFile) {
    struct Case {
        const char* driver;
        const char* backup;
        bool is_backup;
    };
    const Case cases[] = {
        {"TARNWICK.COM", "TARNWICK.BAK", false},
        {"tarnwick.com", "tarnwick.bak", false},
        {"Tarnwick.Com", "Tarnwick.BAK", false},
        {"MYDRV", "MYDRV.BAK", false},
        {"mydrv", "mydrv.bak", false},
        {"sub.d/MYDRV", "sub.d/MYDRV.BAK", false},
        {"../x.y/D.COM", "../x.y/D.BAK", false},
        {".hidden", ".hidden.bak", false},
        // The letters at the ends of the alphabet count as letters of their case.
        {"d.a", "d.bak", false},
        {"D.z", "D.bak", false},
        {"d.Az", "d.BAK", false},
        {"d.aZ", "d.BAK", false},
        {"az", "az.bak", false},
        {"AZ", "AZ.BAK", false},
        {"OLD.bak", "OLD.bak", true},
        {"dir/x.BaK", "dir/x.BAK", true},
#ifdef _WIN32
        // Both separators, drive letters, and the trailing dots and blanks Windows drops.
        {"sub.d\\MYDRV.COM", "sub.d\\MYDRV.BAK", false},
        {"..\\MYDRV2.COM", "..\\MYDRV2.BAK", false},
        {"C:X.COM", "C:X.BAK", false},
        {"TARNWICK.BAK.", "TARNWICK.BAK", true},
        {"TARNWICK.BAK .", "TARNWICK.BAK", true},
        {"X.COM. ", "X.BAK", false},
#else
        // Here a backslash and a trailing dot are parts of the name.
        {"sub.d\\MYDRV", "sub.BAK", false},
        {"TARNWICK.BAK.", "TARNWICK.BAK.BAK", false},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backup_name(c.driver), c.backup) << c.driver;
        EXPECT_EQ(is_backup_name(c.driver), c.is_backup) << c.driver;
    }
}

RunSetup backup_run(const std::string& file_name = "TARNWICK.COM") {
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.file_name = file_name;
    setup.answers = "\n1F\n";
    setup.options.backup = true;
    return setup;
}

std::vector<uint8_t> saved_without_backup() {
    RunSetup setup = backup_run();
    setup.options.backup = false;
    return run_dialogue(setup).file;
}

TEST(BackupName, TrailingDotsAndBlanksAreNoPartOfANameOnWindows) {
    const std::pair<const char*, const char*> cases[] = {
        {"X.BAK.", "X.BAK"}, {"X.BAK . .", "X.BAK"},
        {" X", " X"},        {"X", "X"},
        {"...", ""},         {"", ""},
    };
    for (const auto& [name, taken] : cases) {
        EXPECT_EQ(windows_file_name(name), taken) << "[" << name << "]";
    }
}

// Another program may take the temporary name between its choice and its making: the copy tries
// sixteen names, each new, before it gives up and says why.
// The backup step alone, on a quiet run over `files` whose driver is the sample as TARNWICK.COM.
struct BackupStep {
    explicit BackupStep(MemoryDriverFiles& driver_files) : files(driver_files) {
        files.add_file("TARNWICK.COM", driver);
        run.file_path = "TARNWICK.COM";
    }

    StringSink sink;
    AttributeLogScreen screen{sink};
    StringByteSource bytes{""};
    StreamInput input{bytes};
    TextConsole console{screen, input};
    NoResidentMemory memory;
    MemoryDriverFiles& files;
    const std::vector<uint8_t> driver = build_sample_driver();
    Installer run{console, memory, files};
};

TEST(Backup, TriesSixteenTemporaryNamesThatAreTakenMeanwhile) {
    // Each new name is taken just before the copy would be made under it, up to `taken` names.
    class TakenMeanwhile : public MemoryDriverFiles {
    public:
        explicit TakenMeanwhile(int taken) : taken_(taken) {}
        std::vector<std::string> tried;
        std::unique_ptr<DriverFile> create_new(const std::string& path,
                                               uint32_t permissions) override {
            if (is_journal_name(path)) {
                return MemoryDriverFiles::create_new(path, permissions);
            }
            tried.push_back(path);
            if (static_cast<int>(tried.size()) <= taken_) {
                add_file(path, {9});
            }
            return MemoryDriverFiles::create_new(path, permissions);
        }

    private:
        int taken_;
    };
    for (const int taken : {15, 16}) {
        SCOPED_TRACE(std::to_string(taken) + " names taken");
        TakenMeanwhile files(taken);
        BackupStep step(files);
        const std::unique_ptr<DriverFile> file = files.open_read_write("TARNWICK.COM");
        ASSERT_NE(file, nullptr);
        PendingBackup backup;
        const std::optional<std::string> said = make_backup(step.run, *file, backup);

        ASSERT_EQ(files.tried.size(), 16u);
        std::vector<std::string> names = files.tried;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name tried twice";
        for (int i = 0; i < taken; ++i) {
            EXPECT_EQ(files.contents(files.tried[i]), std::vector<uint8_t>{9}) << files.tried[i];
        }
        EXPECT_EQ(files.contents("TARNWICK.COM"), step.driver);
        if (taken == 16) {
            EXPECT_EQ(said, "Could not write the backup TARNWICK.BAK: " +
                                std::string(std::strerror(EEXIST)) +
                                ". The driver file was not changed.");
        } else {
            EXPECT_EQ(said, std::nullopt);
            EXPECT_EQ(backup.temporary, files.tried.back());
            EXPECT_EQ(files.contents(backup.temporary), step.driver);
        }
    }
}

// A file's error number tells of its last failure, however long ago: the copy ends at the end of
// the driver, never at a stale error.
TEST(Backup, ACopyToTheEndIsWholeWhateverFailureTheDriverHadBefore) {
    class FailedBefore : public DriverFile {
    public:
        explicit FailedBefore(std::unique_ptr<DriverFile> file) : file_(std::move(file)) {
            error_ = EIO;
        }
        long read(uint8_t* buffer, size_t length) override { return file_->read(buffer, length); }
        long write(const uint8_t* buffer, size_t length) override {
            return file_->write(buffer, length);
        }
        bool sync() override { return file_->sync(); }
        bool close() override { return file_->close(); }
        bool seek(uint64_t offset) override { return file_->seek(offset); }
        bool identify(FileIdentity& identity) override { return file_->identify(identity); }
        bool lock() override { return file_->lock(); }

    private:
        std::unique_ptr<DriverFile> file_;
    };
    MemoryDriverFiles files;
    BackupStep step(files);
    FailedBefore file(files.open_read_write("TARNWICK.COM"));
    PendingBackup backup;

    EXPECT_EQ(make_backup(step.run, file, backup), std::nullopt);
    EXPECT_EQ(files.contents(backup.temporary), step.driver);
}

TEST(Backup, KeepsTheWholeOldDriverUnderTheNameItFindsAndSaysSo) {
    const std::vector<uint8_t> earlier = {1, 2, 3};
    struct Case {
        const char* name;
        const char* driver;
        std::function<void(MemoryDriverFiles&)> prepare;
        const char* backup;  // where the old driver ends up
        const char* line;
        std::vector<std::string> names;  // all there is afterwards: nothing left behind
    };
    const Case cases[] = {
        {"no earlier backup",
         "TARNWICK.COM",
         nullptr,
         "TARNWICK.BAK",
         "The old driver file was kept as TARNWICK.BAK.",
         {"TARNWICK.BAK", "TARNWICK.COM"}},
        {"a lower-case driver",
         "tarnwick.com",
         nullptr,
         "tarnwick.bak",
         "The old driver file was kept as tarnwick.bak.",
         {"tarnwick.bak", "tarnwick.com"}},
        {"an earlier backup",
         "TARNWICK.COM",
         [&](MemoryDriverFiles& f) { f.add_file("TARNWICK.BAK", earlier); },
         "TARNWICK.BAK",
         "The old driver file was kept as TARNWICK.BAK, in place of the older backup.",
         {"TARNWICK.BAK", "TARNWICK.COM"}},
        // As on DOS media, a name in other letters is the same backup, replaced under its name.
        {"an earlier backup in other letter case",
         "TARNWICK.COM",
         [&](MemoryDriverFiles& f) { f.add_file("TARNWICK.bak", earlier); },
         "TARNWICK.bak",
         "The old driver file was kept as TARNWICK.bak, in place of the older backup.",
         {"TARNWICK.COM", "TARNWICK.bak"}},
        // Where names are told apart by letter case, that backup belongs to the driver spelt
        // as it is, and stays its own.
        {"another driver's backup in other letter case",
         "TARNWICK.COM",
         [&](MemoryDriverFiles& f) {
             f.add_file("tarnwick.com", {4, 5, 6});
             f.add_file("tarnwick.bak", earlier);
         },
         "TARNWICK.BAK",
         "The old driver file was kept as TARNWICK.BAK.",
         {"TARNWICK.BAK", "TARNWICK.COM", "tarnwick.bak", "tarnwick.com"}},
    };
    const std::vector<uint8_t> saved = saved_without_backup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = backup_run(c.driver);
        setup.prepare = c.prepare;
        const RunResult result = run_dialogue(setup);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.file, saved);
        EXPECT_EQ(result.names, c.names);
        EXPECT_EQ(result.contents.at(c.backup), setup.driver);
        if (result.contents.count("tarnwick.bak") != 0 && c.backup != std::string("tarnwick.bak")) {
            EXPECT_EQ(result.contents.at("tarnwick.bak"), earlier);
        }
        const std::string plain = strip_markers(result.transcript);
        EXPECT_NE(plain.find(std::string("\n") + c.line + "\n"), std::string::npos) << plain;
        EXPECT_NE(plain.find(success_line), std::string::npos);
    }
}

TEST(Backup, IsRefusedBeforeAnyQuestionWhereItWouldOverwriteTheDriverOrAFolder) {
    struct Case {
        const char* name;
        std::function<void(MemoryDriverFiles&)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"the backup's name is another name of the driver",
         [](MemoryDriverFiles& f) { f.add_link("TARNWICK.BAK", "TARNWICK.COM"); },
         "The backup TARNWICK.BAK would be written over the driver file itself (TARNWICK.BAK is "
         "another name of it). Nothing was written."},
        {"so in other letter case",
         [](MemoryDriverFiles& f) { f.add_link("tarnwick.bak", "TARNWICK.COM"); },
         "The backup TARNWICK.BAK would be written over the driver file itself (tarnwick.bak is "
         "another name of it). Nothing was written."},
        {"a folder of the backup's name",
         [](MemoryDriverFiles& f) { f.add_folder("TARNWICK.BAK"); },
         "The backup TARNWICK.BAK cannot be written: TARNWICK.BAK is a folder. Nothing was "
         "written."},
        {"a FIFO of the backup's name",
         [](MemoryDriverFiles& f) { f.add_special("TARNWICK.BAK", "a FIFO"); },
         "The backup TARNWICK.BAK cannot be written: TARNWICK.BAK is not a regular file. Nothing "
         "was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = backup_run();
        setup.prepare = c.prepare;
        uint64_t inode = 0;
        std::vector<std::string> names;
        setup.before_open = [&](MemoryDriverFiles& f, int number) {
            if (number == 1) {
                inode = f.inode_of("TARNWICK.COM");
                names = f.names();
            }
        };
        const RunResult result = run_dialogue(setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.file, setup.driver);
        EXPECT_EQ(result.inode, inode);
        EXPECT_EQ(result.names, names);
        const std::string plain = strip_markers(result.transcript);
        EXPECT_EQ(plain.find(first_question), std::string::npos);
        const std::string ending = std::string("\n") + c.message + "\n";
        ASSERT_GE(plain.size(), ending.size());
        EXPECT_EQ(plain.substr(plain.size() - ending.size()), ending);
    }
}

// What another program does between the load and the save: the earlier backup stays as it was,
// whether the driver changed or the backup's name came to lead to the driver.
TEST(Backup, AnotherProgramAtWorkMeanwhileLeavesTheEarlierBackupAndTheDriver) {
    struct Case {
        const char* name;
        std::function<void(MemoryDriverFiles&)> change;
        const char* earlier_at;  // where the earlier backup is afterwards
        const char* ending;
    };
    const Case cases[] = {
        {"the driver changed",
         [](MemoryDriverFiles& f) {
             std::vector<uint8_t> bytes = f.contents("TARNWICK.COM");
             bytes[200] ^= 0xFF;
             f.change_file("TARNWICK.COM", bytes);
         },
         "TARNWICK.BAK",
         "\nDisk file I/O error, could not write file.\nThe driver file was changed by another "
         "program while this one ran; nothing was written.\n"},
        {"the backup became a link to the driver",
         [](MemoryDriverFiles& f) {
             f.rename_file("TARNWICK.BAK", "OLD.BAK");
             f.add_link("TARNWICK.BAK", "TARNWICK.COM");
         },
         "OLD.BAK",
         "\nThe backup TARNWICK.BAK would be written over the driver file itself (TARNWICK.BAK is "
         "another name of it). Nothing was written.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = backup_run();
        setup.earlier_backup = std::vector<uint8_t>{1, 2, 3};
        std::vector<uint8_t> left;
        setup.before_open = [&](MemoryDriverFiles& f, int number) {
            if (number == 2) {
                c.change(f);
                left = f.contents("TARNWICK.COM");
            }
        };
        const RunResult result = run_dialogue(setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.file, left);
        EXPECT_EQ(result.contents.at(c.earlier_at), (std::vector<uint8_t>{1, 2, 3}));
        const std::string plain = strip_markers(result.transcript);
        ASSERT_GE(plain.size(), std::string(c.ending).size());
        EXPECT_EQ(plain.substr(plain.size() - std::string(c.ending).size()), c.ending);
        for (const std::string& name : result.names) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

// A save that fails once the backup's copy is made removes the copy again; a copy that cannot be
// removed is named, so that it can be found, and one another program removed already is not.
TEST(Backup, AnUnfinishedCopyLeftBehindIsNamedAndOneAlreadyGoneIsNot) {
    struct Case {
        const char* name;
        bool removal_fails;  // else another program removes the copy once it is complete
    };
    const Case cases[] = {{"its removal fails", true}, {"another program removed it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = backup_run();
        setup.faults.write = true;  // the driver's write; the copy's are not touched
        setup.faults.remove = c.removal_fails;
        if (!c.removal_fails) {
            setup.prepare = [](MemoryDriverFiles& f) {
                f.before_copy_in_place = [&f] {
                    for (const std::string& name : f.names()) {
                        if (name.find(".tmp") != std::string::npos) {
                            f.remove(name);
                        }
                    }
                };
            };
        }
        const RunResult result = run_dialogue(setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.file, setup.driver);
        std::string ending =
            "\nDisk file I/O error, could not write file.\nTARNWICK.COM: "
            "Input/output error\nThe old contents of the driver file were "
            "restored.\nNo backup was made.";
        if (c.removal_fails) {
            // The copy and the save's journal both stay, for the next run to remove.
            ASSERT_EQ(result.names.size(), 3u);
            const std::string copy = result.names[1];
            EXPECT_EQ(copy.rfind("TARNWICK.COM.kormix-backup-", 0), 0u) << copy;
            EXPECT_EQ(result.names[2], "TARNWICK.COM.kormix-journal");
            EXPECT_EQ(result.contents.at(copy), setup.driver);
            ending += " Its unfinished copy " + copy +
                      " could not be removed: Input/output error. The save's journal "
                      "TARNWICK.COM.kormix-journal could not be removed: Input/output error; the "
                      "next run removes it.";
        } else {
            EXPECT_EQ(result.names, std::vector<std::string>{"TARNWICK.COM"});
        }
        ending += "\n";
        const std::string plain = strip_markers(result.transcript);
        ASSERT_GE(plain.size(), ending.size());
        EXPECT_EQ(plain.substr(plain.size() - ending.size()), ending);
    }
}

// The backup's name made another name of the driver once its copy is made, before it is put in
// place: the rename would put the old copy in the driver's place, so the driver goes back to its
// old bytes and the earlier backup stays where it was moved.
TEST(Backup, ANameThatBecameTheDriversOwnIsNotRenamedOver) {
    RunSetup setup = backup_run();
    setup.earlier_backup = std::vector<uint8_t>{1, 2, 3};
    setup.prepare = [](MemoryDriverFiles& f) {
        f.before_copy_in_place = [&f] {
            f.rename_file("TARNWICK.BAK", "OLD.BAK");
            f.add_link("TARNWICK.BAK", "TARNWICK.COM");
        };
    };
    const RunResult result = run_dialogue(setup);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.file, setup.driver);
    EXPECT_EQ(result.contents.at("OLD.BAK"), (std::vector<uint8_t>{1, 2, 3}));
    const std::string plain = strip_markers(result.transcript);
    EXPECT_NE(plain.find("Could not put the backup TARNWICK.BAK in place: TARNWICK.BAK has become "
                         "another name of the driver file.\nThe old contents of the driver file "
                         "were restored."),
              std::string::npos)
        << plain;
}

// Another program puts a new file under the driver's name while the backup is being made: the
// save, whose open file is no longer the one of that name, writes neither of them.
TEST(Backup, ADriverReplacedWhileItsBackupIsMadeIsNotWritten) {
    MemoryDriverFiles files;
    const std::vector<uint8_t> driver = build_sample_driver();
    std::vector<uint8_t> other = driver;
    other[300] ^= 0xFF;
    files.add_file("TARNWICK.COM", driver);
    files.before_copy_in_place = [&] {
        files.rename_file("TARNWICK.COM", "OLD.COM");
        files.add_file("TARNWICK.COM", other);
    };
    QuietRun<AttributeLogScreen> quiet(files, "\n1F\n");
    RunOptions options;
    options.backup = true;
    EXPECT_EQ(run_installation(quiet.run, options), 1);
    EXPECT_EQ(files.contents("TARNWICK.COM"), other);
    EXPECT_EQ(files.contents("OLD.COM"), driver);
    EXPECT_NE(strip_markers(quiet.output())
                  .find("\nDisk file I/O error, could not write file.\nThe driver file was "
                        "changed by another program while this one ran; nothing was written.\n"),
              std::string::npos)
        << quiet.output();
}

TEST(DriverLock, ARunWhileAnotherHoldsTheDriverStopsAtLoadAndWritesNothing) {
    RunSetup setup = backup_run();
    setup.prepare = [](MemoryDriverFiles& f) { f.lock_elsewhere("TARNWICK.COM"); };
    const RunResult result = run_dialogue(setup);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.file, setup.driver);
    EXPECT_EQ(result.names, std::vector<std::string>{"TARNWICK.COM"});
    const std::string plain = strip_markers(result.transcript);
    EXPECT_EQ(plain.find(first_question), std::string::npos);
    EXPECT_NE(plain.find("\nThe driver file TARNWICK.COM is being changed by another run of this "
                         "program; nothing was written. Try again when it has finished.\n"),
              std::string::npos)
        << plain;
    // A dry run writes nothing and takes no lock, so it is not kept out.
    setup.options.backup = false;
    setup.options.dry_run = true;
    EXPECT_EQ(run_dialogue(setup).status, 0);
}

// Only the first run to load a driver may save it: the second one, started while the first is
// in its dialogue, stops at its load, and the first saves afterwards.
TEST(DriverLock, TwoRunsOnOneDriverNeverBothSave) {
    MemoryDriverFiles files;
    const std::vector<uint8_t> driver = build_sample_driver();
    files.add_file("TARNWICK.COM", driver);
    int second_status = -1;
    std::string second_text;
    files.before_open = [&](int number) {
        if (number != 2) {  // the first run's save is the second open
            return;
        }
        QuietRun<AttributeLogScreen> second(files, "\n2A\n");
        second_status = run_installation(second.run);
        second_text = strip_markers(second.output());
    };
    QuietRun<AttributeLogScreen> first(files, "\n1F\n");
    EXPECT_EQ(run_installation(first.run), 0);
    EXPECT_EQ(second_status, 1);
    EXPECT_NE(second_text.find("is being changed by another run"), std::string::npos);
    EXPECT_EQ(second_text.find(success_line), std::string::npos);
    const std::vector<uint8_t> saved = saved_without_backup();
    EXPECT_EQ(files.contents("TARNWICK.COM"), saved);
}

TEST(DriverKinds, ANameThatIsNoFileIsRefusedForWhatItIsAndAReadOnlyFileMayBeViewed) {
    {
        RunSetup setup;
        setup.driver = build_sample_driver();
        setup.file_name = "OTHER.COM";
        setup.prepare = [](MemoryDriverFiles& f) { f.add_special("TARNWICK.COM", "a FIFO"); };
        const RunResult result = run_dialogue(setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(strip_markers(result.transcript)
                      .find("\nFile TARNWICK.COM is not a regular file: it is a FIFO.\nPlease "
                            "re-run this program with a different driver name.\n"),
                  std::string::npos)
            << result.transcript;
    }
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = "\n1F\n";
    setup.file_name = "OTHER.COM";
    setup.prepare = [&](MemoryDriverFiles& f) {
        f.add_file("TARNWICK.COM", setup.driver, /*readable=*/true, /*writable=*/false);
    };
    const RunResult refused = run_dialogue(setup);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(strip_markers(refused.transcript)
                  .find("\nDisk file I/O error, could not read driver file.\nTARNWICK.COM can be "
                        "read but not written: Permission denied\n"),
              std::string::npos);
    // The same for each refusal of writing alone that a system gives.
    for (const int error : {EPERM, ETXTBSY}) {
        RunSetup other = setup;
        other.prepare = nullptr;
        other.file_name = "TARNWICK.COM";
        other.faults.fail_open = 1;
        other.faults.error = error;
        const RunResult result = run_dialogue(other);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(strip_markers(result.transcript)
                      .find("\nTARNWICK.COM can be read but not written: " +
                            std::string(std::strerror(error)) + "\n"),
                  std::string::npos)
            << result.transcript;
    }
    setup.options.dry_run = true;
    const RunResult viewed = run_dialogue(setup);
    EXPECT_EQ(viewed.status, 0);
    EXPECT_EQ(viewed.contents.at("TARNWICK.COM"), setup.driver);
    EXPECT_NE(viewed.transcript.find("Dry run: nothing was written to TARNWICK.COM."),
              std::string::npos)
        << viewed.transcript;
}

}  // namespace
}  // namespace kormix
