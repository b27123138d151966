// The installer program over a real folder where the driver is not what it seems or not its own:
// another process holding it, a second run at once, names that are no file, a link from the
// driver to its backup, a file this user may only read, a driver larger than the program's whole
// address space, and a signal while its backup is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "driver_builder.h"
#include "robustness/save_edges.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/run_fixture.h"

// A sanitized program reserves more address space than any limit here would allow.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORMIX_SANITIZED_PROGRAMS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORMIX_SANITIZED_PROGRAMS 1
#endif

namespace kormix {
namespace {

using testing::ChildProcess;
using testing::names_in;
using testing::read_file;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string all_empty(20, '\n');
constexpr const char* locked_line =
    "The driver file T.COM is being changed by another run of this program; nothing was "
    "written. Try again when it has finished.\n";
constexpr const char* success_line = "AutoCAD ADI driver was successfully modified!";

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// What the dialogue saves with these answers, from a run in memory.
std::vector<uint8_t> saved_with(const std::string& answers) {
    testing::RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = answers;
    return testing::run_dialogue(setup).file;
}

TEST(DriverLockAcrossProcesses, AnotherProcessHoldingTheDriverKeepsTheRunOut) {
    TempFolder folder;
    const std::vector<uint8_t> driver = build_sample_driver();
    write_file(folder.file("T.COM"), driver);
    const int held = ::open(folder.file("T.COM").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto kept_out = run_program(install_bin, {"T.COM"}, folder.path(), "1F\n" + all_empty);
    EXPECT_EQ(kept_out.status, 1);
    EXPECT_NE(kept_out.out.find(std::string("\n") + locked_line), std::string::npos)
        << kept_out.out;
    EXPECT_EQ(kept_out.out.find("Input desired interrupt vector"), std::string::npos);
    EXPECT_EQ(read_file(folder.file("T.COM")), driver);
    ::close(held);

    const auto after = run_program(install_bin, {"T.COM"}, folder.path(), "1F\n" + all_empty);
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(read_file(folder.file("T.COM")), saved_with("\n1F\n"));
}

// Two runs at once: the second starts while the first waits at its first question, holding the
// driver; it stops, and the first saves its own change.
TEST(DriverLockAcrossProcesses, OfTwoRunsAtOnceOnlyTheFirstSaves) {
    TempFolder folder;
    write_file(folder.file("T.COM"), build_sample_driver());
    ChildProcess first;
    first.arguments = {"T.COM"};
    ASSERT_TRUE(first.start_with_pipes(install_bin.c_str(), folder.path()));
    ASSERT_TRUE(first.read_until("Input desired interrupt vector no"));

    const auto second =
        run_program(install_bin, {"--backup", "T.COM"}, folder.path(), "2A\n" + all_empty);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find(locked_line), std::string::npos) << second.out;
    EXPECT_FALSE(std::filesystem::exists(folder.file("T.BAK")));

    first.send_input("1F\n" + all_empty);
    first.read_to_end();
    EXPECT_EQ(first.wait_for_exit(), 0);
    EXPECT_NE(first.output().find(success_line), std::string::npos);
    EXPECT_EQ(read_file(folder.file("T.COM")), saved_with("\n1F\n"));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"T.COM"});
}

// Never opened: opening a FIFO would release a writer waiting on it, and hang without one.
TEST(DriverKindsOnDisk, ANameThatIsNoRegularFileIsRefusedForWhatItIs) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("P.COM").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.file("D.COM"));
    std::atomic<bool> writer_released{false};
    std::thread writer([&] {
        const int fd = ::open(folder.file("P.COM").c_str(), O_WRONLY | O_CLOEXEC);
        writer_released = true;
        if (fd >= 0) {
            ::close(fd);
        }
    });
    struct Case {
        std::string operand;
        std::string message;
    };
    const Case cases[] = {
        {"P.COM", "File P.COM is not a regular file: it is a FIFO."},
        {"P", "File P.COM is not a regular file: it is a FIFO."},
        {"D.COM", "File D.COM is not a regular file: it is a folder."},
        {"/dev/null", "File /dev/null is not a regular file: it is a character device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        const auto outcome = run_program(install_bin, {c.operand}, folder.path(), all_empty);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.out.find("\n" + c.message +
                                   "\nPlease re-run this program with a different driver name.\n"),
                  std::string::npos)
            << outcome.out;
    }
    EXPECT_FALSE(writer_released);
    // Let the writer go.
    const int reader = ::open(folder.file("P.COM").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(reader);
    EXPECT_TRUE(writer_released);
}

// T.COM is a link to T.BAK, which has a second name H.COM of its own: a backup renamed over T.BAK
// would replace the driver itself and split its names apart.
TEST(DriverKindsOnDisk, ABackupThatWouldBeTheDriverItselfIsRefusedBeforeAnyQuestion) {
    TempFolder folder;
    const std::vector<uint8_t> driver = build_sample_driver();
    write_file(folder.file("T.BAK"), driver);
    ASSERT_EQ(::link(folder.file("T.BAK").c_str(), folder.file("H.COM").c_str()), 0);
    std::filesystem::create_symlink("T.BAK", folder.file("T.COM"));
    const struct stat before = stat_of(folder.file("T.BAK"));
    const auto outcome =
        run_program(install_bin, {"--backup", "T.COM"}, folder.path(), "1F\n" + all_empty);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("\nThe backup T.BAK would be written over the driver file itself "
                               "(T.BAK is another name of it). Nothing was written.\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("Input desired interrupt vector"), std::string::npos);
    EXPECT_EQ(stat_of(folder.file("T.BAK")).st_ino, before.st_ino);
    EXPECT_EQ(stat_of(folder.file("H.COM")).st_ino, before.st_ino);
    EXPECT_EQ(read_file(folder.file("T.BAK")), driver);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"H.COM", "T.BAK", "T.COM"}));
}

// Root may write anything, so the run is made as the unprivileged user.
TEST(DriverKindsOnDisk, AFileThisUserMayOnlyReadIsViewedButNotWritten) {
    if (!std::filesystem::exists("/usr/bin/setpriv") || ::geteuid() != 0) {
        GTEST_SKIP() << "needs setpriv and root to become another user";
    }
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::vector<uint8_t> driver = build_sample_driver();
    write_file(folder.file("T.COM"), driver);
    ASSERT_EQ(::chmod(folder.file("T.COM").c_str(), 0644), 0);
    auto as_nobody = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        install_bin};
        all.insert(all.end(), args.begin(), args.end());
        return run_program("/usr/bin/setpriv", all, folder.path(), "1F\n" + all_empty);
    };
    if (as_nobody({"--version"}).status != 0) {
        GTEST_SKIP() << "the unprivileged user cannot reach the program in this build folder";
    }
    const auto plain = as_nobody({"T.COM"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("\nDisk file I/O error, could not read driver file.\nT.COM can be "
                             "read but not written: Permission denied\n"),
              std::string::npos)
        << plain.out << plain.err;
    const auto dry = as_nobody({"--dry-run", "T.COM"});
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("Dry run: nothing was written to T.COM."), std::string::npos);
    const auto shown = as_nobody({"--show", "T.COM"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("prompt-lines"), std::string::npos);
    EXPECT_EQ(read_file(folder.file("T.COM")), driver);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"T.COM"});
}

// 64 MiB of driver, mostly a hole, backed up by a program whose whole address space is 8 MiB:
// only a copy in pieces gets through. (A sanitized build runs it without the limit.)
TEST(BackupOnDisk, ADriverLargerThanTheAddressSpaceIsBackedUpWhole) {
    TempFolder folder;
    const std::vector<uint8_t> driver = build_sample_driver();
    constexpr off_t size = 64 << 20;
    write_file(folder.file("T.COM"), driver);
    ASSERT_EQ(::truncate(folder.file("T.COM").c_str(), size), 0);
    write_file(folder.file("T.BAK"), {1, 2, 3});
    const ino_t inode = stat_of(folder.file("T.COM")).st_ino;
#ifdef KORMIX_SANITIZED_PROGRAMS
    const std::string limit;
#else
    const std::string limit = "ulimit -v 8192 && ";
#endif
    const auto outcome =
        run_program("/bin/sh", {"-c", limit + "exec \"$0\" --backup T.COM", install_bin},
                    folder.path(), "1F\n" + all_empty);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("\nThe old driver file was kept as T.BAK, in place of the older "
                               "backup.\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(stat_of(folder.file("T.COM")).st_ino, inode);
    EXPECT_EQ(stat_of(folder.file("T.COM")).st_size, size);
    const std::vector<uint8_t> backup = read_file(folder.file("T.BAK"));
    ASSERT_EQ(backup.size(), static_cast<size_t>(size));
    EXPECT_TRUE(std::equal(driver.begin(), driver.end(), backup.begin()));
    EXPECT_TRUE(std::all_of(backup.begin() + driver.size(), backup.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"T.BAK", "T.COM"}));
}

// SIGTERM right as the last answer goes in: it acts before the save, or waits for the save and
// its backup to end. Either way no temporary file is left and each file is wholly old or new.
TEST(BackupOnDisk, ASignalDuringTheSaveLeavesEachFileWhollyOldOrWhollyNew) {
    const std::vector<uint8_t> driver = build_sample_driver();
    const std::vector<uint8_t> saved = saved_with("\n1F\n");
    constexpr off_t size = 16 << 20;
    const std::vector<uint8_t> earlier = {1, 2, 3};
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TempFolder folder;
        write_file(folder.file("T.COM"), driver);
        ASSERT_EQ(::truncate(folder.file("T.COM").c_str(), size), 0);
        write_file(folder.file("T.BAK"), earlier);
        ChildProcess run;
        run.arguments = {"--backup", "T.COM"};
        run.error_file = folder.file("err.txt");
        ASSERT_TRUE(run.start_with_pipes(install_bin.c_str(), folder.path()));
        run.send_input("1F\n\n\n\n\n\n\n");
        ASSERT_TRUE(run.read_until("Do you want to modify the 256 Color Settings [N] ? "));
        run.send_input("\n");
        for (int pause = 0; pause < attempt; ++pause) {
            std::this_thread::yield();
        }
        run.signal(SIGTERM);
        run.read_to_end();
        EXPECT_EQ(run.wait_for_exit(), 128 + SIGTERM);
        const std::vector<uint8_t> err = read_file(folder.file("err.txt"));
        const std::string said(err.begin(), err.end());
        std::vector<uint8_t> head = read_file(folder.file("T.COM"));
        head.resize(saved.size());
        const std::vector<uint8_t> backup = read_file(folder.file("T.BAK"));
        const bool new_backup = backup.size() == static_cast<size_t>(size) &&
                                std::equal(driver.begin(), driver.end(), backup.begin());
        EXPECT_TRUE(head == driver || head == saved);
        EXPECT_TRUE(backup == earlier || new_backup);
        if (said.find("The driver file was saved before the program ended.") != std::string::npos) {
            EXPECT_EQ(head, saved);
            EXPECT_TRUE(new_backup);
        } else if (said.find("The driver file was not changed.") != std::string::npos) {
            EXPECT_EQ(head, driver);
            EXPECT_EQ(backup, earlier);
        }
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"T.BAK", "T.COM", "err.txt"}));
    }
}

// The save's edges (save_edges.json) that need no fault injected through the seam, run against
// the two programs themselves: another program's act comes while the dialogue waits at its
// first question after the name, with the driver loaded.
TEST(SaveEdgesOfThePrograms, EachHoldsForTheInstallerAndTheSimulator) {
    for (const std::string& program : {install_bin, std::string(KORMIX_SIM_BIN)}) {
        for (const testing::SaveEdge& edge : testing::save_edges()) {
            if (!edge.fault.empty()) {
                continue;
            }
            SCOPED_TRACE(program + ": " + edge.name);
            TempFolder folder;
            testing::EdgeFiles bytes = testing::prepare_edge_folder(edge, folder.path());
            ChildProcess child;
            child.arguments = {"--backup"};
            child.error_file = folder.path() + ".err";
            ASSERT_TRUE(child.start_with_pipes(program.c_str(), folder.path()));
            child.send_input("D.COM\n");
            ASSERT_TRUE(child.read_until(testing::edge_act_marker)) << child.output();
            ASSERT_TRUE(testing::act_on_driver(edge, folder.path(), bytes));
            child.send_input(testing::edge_answers("D.COM").substr(6));
            child.read_to_end();
            const int status = child.wait_for_exit();
            std::vector<uint8_t> errors = read_file(child.error_file);
            std::filesystem::remove(child.error_file);
            testing::check_edge_outcome(edge, folder.path(), status,
                                        child.output() + std::string(errors.begin(), errors.end()),
                                        bytes);
        }
    }
}

}  // namespace
}  // namespace kormix

namespace kormix {
namespace {

// The operand names the file exactly as given: blanks at its end are part of it, a name as long
// as the system allows gets its backup, and one longer is said to be too long.
TEST(OperandOnDisk, NamesTheFileAsGivenAndAnyNameTheSystemAllowsGetsItsBackup) {
    const std::vector<uint8_t> driver = build_sample_driver();
    {
        TempFolder folder;
        write_file(folder.file("D.COM "), driver);
        write_file(folder.file("D.COM"), driver);
        const auto set =
            run_program(install_bin, {"--set", "screen.border=4", "D.COM "}, folder.path(), "");
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_NE(read_file(folder.file("D.COM ")), driver);
        EXPECT_EQ(read_file(folder.file("D.COM")), driver);
        const auto show = run_program(install_bin, {"--show", "D.COM "}, folder.path(), "");
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_NE(show.out.find("screen.border=4"), std::string::npos) << show.out;
    }
    {
        TempFolder folder;
        const std::string longest(255, 'd');  // no extension: its backup's name is cut short
        write_file(folder.file(longest), driver);
        const auto backed_up = run_program(install_bin, {"--backup", "--set", "vector=61", longest},
                                           folder.path(), "");
        EXPECT_EQ(backed_up.status, 0) << backed_up.err;
        const std::vector<std::string> names = names_in(folder.path());
        ASSERT_EQ(names.size(), 2u);
        const std::string& backup = names[0] == longest ? names[1] : names[0];
        EXPECT_EQ(backup.size(), 255u);
        EXPECT_EQ(backup.substr(backup.size() - 4), ".bak");  // a name in lower case
        EXPECT_EQ(read_file(folder.file(backup)), driver);
        const auto too_long =
            run_program(install_bin, {"--show", std::string(300, 'e')}, folder.path(), "");
        EXPECT_EQ(too_long.status, 1);
        EXPECT_NE(too_long.err.find("cannot exist: its name is too long"), std::string::npos)
            << too_long.err;
        EXPECT_EQ(names_in(folder.path()), names);
    }
    {
        // A name that is no UTF-8 shows in JSON with U+FFFD for each byte that is not.
        TempFolder folder;
        write_file(folder.file("\xff.COM"), driver);
        const auto json =
            run_program(install_bin, {"--show", "--json", "\xff.COM"}, folder.path(), "");
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(nlohmann::json::parse(json.out).at("driver"), "\xEF\xBF\xBD.COM") << json.out;
    }
}

}  // namespace
}  // namespace kormix

namespace kormix {
namespace {

// --wait: a run that finds the driver held waits its turn, for ever or at most its seconds, and a
// fleet of runs at once on one driver, each changing its own setting, loses none of them.
TEST(DriverLockAcrossProcesses, WithWaitARunWaitsItsTurnAndAFleetLosesNoUpdate) {
    TempFolder folder;
    const std::vector<uint8_t> driver = build_sample_driver();
    write_file(folder.file("T.COM"), driver);
    // Not handed on to the runs started meanwhile, which would hold the lock with it.
    const int held = ::open(folder.file("T.COM").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto gave_up =
        run_program(install_bin, {"--wait=0.3", "--set", "vector=61", "T.COM"}, folder.path(), "");
    EXPECT_EQ(gave_up.status, 1);
    EXPECT_NE(gave_up.err.find("T.COM was still being changed by another run of this program "
                               "when --wait gave up after 0.3 seconds; nothing was written."),
              std::string::npos)
        << gave_up.err;
    EXPECT_EQ(read_file(folder.file("T.COM")), driver);
    // Let go once a waiting run holds the driver open, waiting: it goes on and saves.
    ChildProcess waiting;
    waiting.arguments = {"--wait", "--set", "vector=61", "T.COM"};
    ASSERT_TRUE(waiting.start_with_pipes(install_bin.c_str(), folder.path()));
    const auto holds_driver = [&] {
        const std::string fds = "/proc/" + std::to_string(waiting.pid()) + "/fd";
        std::error_code gone;
        for (const auto& fd : std::filesystem::directory_iterator(fds, gone)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(fd.path(), unreadable).filename() == "T.COM") {
                return true;
            }
        }
        return false;
    };
    bool reached = false;
    for (int look = 0; look < 1000 && !reached; ++look) {
        reached = holds_driver();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reached);
    // A run that did not wait would have ended by now, refused.
    std::ifstream stat("/proc/" + std::to_string(waiting.pid()) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    EXPECT_NE(state, "Z") << "it did not wait";
    ::close(held);
    waiting.read_to_end();
    EXPECT_EQ(waiting.wait_for_exit(), 0);

    // Eight runs at once, each its own screen colour.
    const std::vector<std::string> keys = {
        "border",         "cursor",          "grid-dot",        "xor",
        "menu-highlight", "text-background", "text-foreground", "alert-border"};
    std::vector<std::unique_ptr<ChildProcess>> fleet;
    for (const std::string& key : keys) {
        fleet.push_back(std::make_unique<ChildProcess>());
        fleet.back()->arguments = {"--wait=60", "--set", "screen." + key + "=9", "T.COM"};
        ASSERT_TRUE(fleet.back()->start_with_pipes(install_bin.c_str(), folder.path()));
    }
    for (const auto& run : fleet) {
        run->read_to_end();
        EXPECT_EQ(run->wait_for_exit(), 0);
    }
    const auto shown = run_program(install_bin, {"--show", "T.COM"}, folder.path(), "");
    for (const std::string& key : keys) {
        EXPECT_NE(shown.out.find("\nscreen." + key + "=9\n"), std::string::npos) << key;
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"T.COM"});
}

}  // namespace
}  // namespace kormix
