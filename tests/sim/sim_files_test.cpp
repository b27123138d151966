// The simulator's own files beside the driver's, with what only a POSIX system can make: links,
// a FIFO, two runs at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/resident_copy.h"
#include "support/sim_folder.h"

namespace kormix {
namespace {

using testing::place_resident;
using testing::read_file;
using testing::ResidentCopy;
using testing::run_program;
using testing::SimFolder;
using testing::TempFolder;
using testing::write_file;

const std::string sim_bin = KORMIX_SIM_BIN;

// The memory file and the picture are never the driver or its backup, nor each other, whether
// named as such, through a link, or naming a driver that cannot be opened; and a picture path that
// is no regular file is never opened. All of it is refused before the run, nothing touched.
TEST(SimProgram, ItsOwnFilesAreNeverTheDriversOrTheBackups) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* complaint;
    };
    const Case cases[] = {
        {"memory file the driver", {"--memory", "TARNWICK.COM"}, "is the driver file"},
        {"memory file a link to the driver", {"--memory", "link.img"}, "is the driver file"},
        {"memory file the driver named by the operand",
         {"--memory", "./MYDRV.COM", "mydrv"},
         "is the driver file"},
        {"memory file a driver that is not there",
         {"--memory", "memory.img", "memory.img"},
         "is the driver file"},
        {"memory file the backup",
         {"--backup", "--memory", "TARNWICK.BAK"},
         "is the backup TARNWICK.BAK"},
        {"memory file a hard link to the settings file",
         {"--memory", "memory.img", "--settings", "hard.svg"},
         "the memory file memory.img is the settings file hard.svg, which the run reads"},
        {"picture a driver that is not there",
         {"--screenshot", "GONE.COM", "GONE.COM"},
         "would overwrite the driver file"},
        {"picture the backup",
         {"--backup", "--screenshot", "TARNWICK.BAK"},
         "would overwrite the backup"},
        {"picture a FIFO", {"--screenshot", "fifo.svg"}, "is not a regular file"},
        {"picture a folder", {"--screenshot", "."}, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFolder pc;
        write_file(pc.folder.file("MYDRV.COM"), pc.driver);
        std::filesystem::create_symlink("TARNWICK.COM", pc.folder.file("link.img"));
        std::filesystem::create_hard_link(pc.folder.file("memory.img"), pc.folder.file("hard.svg"));
        ASSERT_EQ(::mkfifo(pc.folder.file("fifo.svg").c_str(), 0600), 0);
        const auto outcome = run_program(sim_bin, c.args, pc.folder.path(), "\n\n");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.complaint), std::string::npos) << outcome.err;
        EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), pc.driver);
        EXPECT_EQ(read_file(pc.folder.file("MYDRV.COM")), pc.driver);
        EXPECT_EQ(read_file(pc.folder.file("memory.img")), pc.before.bytes());
        EXPECT_FALSE(std::filesystem::exists(pc.folder.file("TARNWICK.BAK")));
        EXPECT_FALSE(std::filesystem::exists(pc.folder.file("GONE.COM")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc.folder.path()),
                                std::filesystem::directory_iterator()),
                  6);  // the two drivers, the memory file, the two links and the FIFO
    }
}

// A driver named at the name question is known only once it is found: the memory file and the
// picture are checked against it, and its backup, then, before any question and before anything
// is written; and a run refused with status 2 writes no picture.
TEST(SimProgram, ItsOwnFilesAreCheckedAgainstADriverNamedAtTheQuestion) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* answers;
        const char* complaint;
    };
    const Case cases[] = {
        {"memory file the driver typed",
         {"--memory", "MYDRV.COM"},
         "MYDRV.COM\n",
         "the memory file MYDRV.COM is the driver file MYDRV.COM"},
        {"memory file the driver typed without its extension",
         {"--memory", "MYDRV.COM"},
         "MYDRV\n",
         "is the driver file MYDRV.COM"},
        {"memory file the backup of the driver typed",
         {"--backup", "--memory", "MYDRV.BAK"},
         "MYDRV.COM\n",
         "the memory file MYDRV.BAK is the backup MYDRV.BAK"},
        {"picture the driver typed",
         {"--screenshot", "MYDRV.COM"},
         "MYDRV.COM\n",
         "the picture MYDRV.COM is the driver file MYDRV.COM"},
        {"a setting refused, with a picture",
         {"--set", "screen.border=x", "--screenshot", "p.svg"},
         "",
         "screen.border"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFolder pc;
        // A driver as long as a memory file, which the memory file's own check takes.
        std::vector<uint8_t> long_driver = pc.driver;
        long_driver.resize(pc.before.bytes().size());
        write_file(pc.folder.file("MYDRV.COM"), long_driver);
        write_file(pc.folder.file("MYDRV.BAK"), pc.before.bytes());
        const std::vector<std::string> before = testing::names_in(pc.folder.path());
        const auto outcome = run_program(sim_bin, c.args, pc.folder.path(), c.answers);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(c.complaint), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out.find("Input desired interrupt vector"), std::string::npos);
        EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), pc.driver);
        EXPECT_EQ(read_file(pc.folder.file("MYDRV.COM")), long_driver);
        EXPECT_EQ(read_file(pc.folder.file("MYDRV.BAK")), pc.before.bytes());
        EXPECT_EQ(read_file(pc.folder.file("memory.img")), pc.before.bytes());
        EXPECT_EQ(testing::names_in(pc.folder.path()), before);
    }
}

// Beside a driver D.COM and an older backup d.bak, the run's own files are found as the backup
// step finds names, in any letter case: the backup is never replaced by the picture or written
// over the memory file, nor the settings file by the picture. A picture that cannot be made is
// refused as early. Nothing is touched, and the run never starts.
TEST(SimProgram, ItsOwnFilesAreRefusedWhateverTheirLetterCase) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {"picture the backup",
         {"--backup", "--set", "vector=61", "--screenshot", "d.bak", "D.COM"},
         "the picture d.bak would overwrite the backup d.bak"},
        {"memory file the backup",
         {"--backup", "--set", "vector=61", "--memory", "d.bak", "D.COM"},
         "the memory file d.bak is the backup d.bak, which --backup replaces"},
        {"picture the settings file",
         {"--settings", "s.txt", "--screenshot", "S.TXT", "D.COM"},
         "the picture S.TXT would overwrite the settings file s.txt"},
        {"memory file the settings file",
         {"--memory", "memory.img", "--settings", "MEMORY.IMG", "D.COM"},
         "the memory file memory.img is the settings file MEMORY.IMG, which the run reads"},
        {"picture without a name",
         {"--set", "vector=61", "--screenshot", "", "D.COM"},
         "the picture '' names no file"},
        {"picture in a missing folder",
         {"--set", "vector=61", "--screenshot", "gone/pc.svg", "D.COM"},
         "cannot write the picture gone/pc.svg: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFolder pc;
        std::filesystem::rename(pc.folder.file("TARNWICK.COM"), pc.folder.file("D.COM"));
        // The older backup a 1 MiB image, so that only its name can tell it from a memory file.
        write_file(pc.folder.file("d.bak"), pc.before.bytes());
        write_file(pc.folder.file("s.txt"), {'v', 'e', 'c', 't', 'o', 'r', '=', '6', '1', '\n'});
        const auto outcome = run_program(sim_bin, c.args, pc.folder.path(), "");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, std::string("kormix-install-sim: ") + c.error + "\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(read_file(pc.folder.file("D.COM")), pc.driver);
        EXPECT_EQ(read_file(pc.folder.file("d.bak")), pc.before.bytes());
        EXPECT_EQ(read_file(pc.folder.file("memory.img")), pc.before.bytes());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc.folder.path()),
                                std::filesystem::directory_iterator()),
                  4);  // the driver, the backup, the memory file, the settings file
    }
}

// An unwritable picture folder is refused before the driver is saved; run as another user,
// since permission bits do not stop root.
TEST(SimProgram, AnUnwritablePictureFolderIsRefusedBeforeTheRun) {
    if (::access("/usr/bin/setpriv", X_OK) != 0 || ::geteuid() != 0) {
        GTEST_SKIP() << "needs setpriv, and root to change user";
    }
    SimFolder pc;
    std::filesystem::create_directory(pc.folder.file("shut"));
    ASSERT_EQ(::chmod(pc.folder.file("shut").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(pc.folder.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(pc.folder.file("TARNWICK.COM").c_str(), 0666), 0);
    const auto outcome = run_program("/usr/bin/setpriv",
                                     {"--reuid=65534", "--regid=65534", "--clear-groups", sim_bin,
                                      "--set", "vector=61", "--screenshot", "shut/pc.svg"},
                                     pc.folder.path(), "");
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err,
              "kormix-install-sim: cannot write the picture shut/pc.svg: Permission denied\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), pc.driver);
    EXPECT_TRUE(std::filesystem::is_empty(pc.folder.file("shut")));
}

// The picture takes its name whole: an old picture is replaced, never overwritten in place (a
// hard link to it keeps the old one), and no temporary file stays behind.
TEST(SimProgram, ThePictureReplacesTheOldOneWhole) {
    SimFolder pc;
    write_file(pc.folder.file("screen.svg"), {'o', 'l', 'd'});
    std::filesystem::create_hard_link(pc.folder.file("screen.svg"), pc.folder.file("old.svg"));
    const auto outcome =
        run_program(sim_bin, {"--screenshot", "screen.svg"}, pc.folder.path(), "\n\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<uint8_t> svg = read_file(pc.folder.file("screen.svg"));
    EXPECT_EQ(std::string(svg.begin(), svg.end()).rfind("<?xml", 0), 0u);
    EXPECT_EQ(read_file(pc.folder.file("old.svg")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc.folder.path()),
                            std::filesystem::directory_iterator()),
              4);
}

// Two runs on one memory file: the one that writes it back last finds another run's update there
// and keeps it, rather than putting back the memory it read.
TEST(SimProgram, ARunNeverWritesBackMemoryAnotherRunChanged) {
    SimFolder pc;
    write_file(pc.folder.file("MYDRV.COM"), pc.driver);
    testing::ChildProcess first;
    first.arguments = {"--memory", "memory.img", "mydrv"};
    first.error_file = pc.folder.file("errors");
    ASSERT_TRUE(first.start_with_pipes(sim_bin.c_str(), pc.folder.path()));
    ASSERT_TRUE(first.read_until("interrupt vector")) << first.output();

    // The second run, meanwhile, saves its driver and updates the resident copy.
    const auto second = run_program(sim_bin, {"--memory", "memory.img"}, pc.folder.path(),
                                    "\n\n\n\n\n9\nN\nN\nN\n");
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<uint8_t> updated = read_file(pc.folder.file("memory.img"));
    ASSERT_NE(updated, pc.before.bytes());

    first.send_input("\n\n\n\n4\nN\nN\nN\n");
    EXPECT_EQ(first.wait_for_exit(), 3);
    const std::vector<uint8_t> errors = read_file(pc.folder.file("errors"));
    EXPECT_NE(std::string(errors.begin(), errors.end())
                  .find("memory file 'memory.img' was changed by another run since it was read"),
              std::string::npos);
    EXPECT_EQ(read_file(pc.folder.file("memory.img")), updated);
    // Its own driver it saved.
    EXPECT_NE(read_file(pc.folder.file("MYDRV.COM")), pc.driver);
}

}  // namespace
}  // namespace kormix
