// The installer killed by a real SIGKILL at each system call that changes a file (the tracer
// sends it as the call is entered), then run again as its user would: whatever moment the kill
// came at, the driver is wholly old or wholly new, the old driver is kept (in its backup, or in a
// copy the save's journal names), and the next run finishes what was left and ends with the
// driver new, its backup the old driver, and nothing else in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "support/program_run.h"
#include "support/sim_folder.h"

namespace kormix {
namespace {

using testing::names_in;
using testing::read_file;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::vector<uint8_t> older = {1, 2, 3};
const std::vector<std::string> arguments = {"--backup", "--set", "vector=61", "D.COM"};
constexpr const char* journal = "D.COM.kormix-journal";

// Where the tracer is; empty where the system has none.
std::string tracer() {
    TempFolder folder;
    std::string path = run_program("/bin/sh", {"-c", "command -v strace"}, folder.path(), "").out;
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return path;
}

// The same run under the tracer, killed as it enters the `count`-th call of `call`; false when
// the run made fewer such calls and ended by itself.
bool killed_run(const std::string& strace, const std::string& folder, const std::string& call,
                int count, const std::string& program = install_bin,
                const std::vector<std::string>& words = arguments) {
    std::vector<std::string> traced = {
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call,
        "-e",
        "inject=" + call + ":signal=KILL:when=" + std::to_string(count),
        program};
    traced.insert(traced.end(), words.begin(), words.end());
    const testing::ProgramOutcome traced_run = run_program(strace, traced, folder, "");
    EXPECT_NE(traced_run.status, 127) << traced_run.err;
    return traced_run.status != 0;
}

TEST(KilledSave, AtAnyCallTheOldDriverIsKeptAndTheNextRunFinishes) {
    const std::string strace = tracer();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace (Debian: strace) to kill the run at each call";
    }
    const std::vector<uint8_t> driver = build_sample_driver();
    std::vector<uint8_t> saved;
    {
        TempFolder reference;
        write_file(reference.file("D.COM"), driver);
        ASSERT_EQ(run_program(install_bin, arguments, reference.path(), "").status, 0);
        saved = read_file(reference.file("D.COM"));
        ASSERT_NE(saved, driver);
    }
    int kills = 0;
    for (const bool older_backup : {true, false}) {
        for (const std::string call : {"write", "fdatasync", "fsync", "rename", "unlink"}) {
            for (int count = 1; count < 100; ++count) {
                SCOPED_TRACE(call + " #" + std::to_string(count) +
                             (older_backup ? " beside an older backup" : ""));
                TempFolder folder;
                write_file(folder.file("D.COM"), driver);
                if (older_backup) {
                    write_file(folder.file("D.BAK"), older);
                }
                if (!killed_run(strace, folder.path(), call, count)) {
                    break;
                }
                ++kills;
                const std::vector<uint8_t> now = read_file(folder.file("D.COM"));
                ASSERT_TRUE(now == driver || now == saved);
                const std::vector<std::string> left = names_in(folder.path());
                bool kept = false;
                for (const std::string& name : left) {
                    const bool expected = name == "D.COM" || name == "D.BAK" || name == journal ||
                                          name.rfind("D.COM.kormix-backup-", 0) == 0;
                    EXPECT_TRUE(expected) << name;
                    kept = kept || (name != "D.COM" && read_file(folder.file(name)) == driver);
                }
                if (now == saved) {
                    EXPECT_TRUE(kept) << "the old driver is nowhere";
                } else if (older_backup) {
                    EXPECT_EQ(read_file(folder.file("D.BAK")), older);
                }
                const bool journal_left =
                    std::find(left.begin(), left.end(), journal) != left.end();

                const testing::ProgramOutcome again =
                    run_program(install_bin, arguments, folder.path(), "");
                EXPECT_EQ(again.status, 0) << again.err;
                EXPECT_EQ(read_file(folder.file("D.COM")), saved);
                EXPECT_EQ(read_file(folder.file("D.BAK")), driver);
                EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"D.BAK", "D.COM"}));
                EXPECT_EQ(again.err.find("An earlier run ended") != std::string::npos, journal_left)
                    << again.err;
            }
        }
    }
    EXPECT_GT(kills, 10);
}

// The simulator writes the resident copy's new settings into its memory file in several places:
// killed at any call, the next run finds the file wholly old or puts it back so, and ends with
// the driver and the memory both new, and nothing else in the folder.
TEST(KilledSave, TheMemoryFileIsWhollyOldOrNewOnceTheNextRunStarted) {
    const std::string strace = tracer();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace (Debian: strace) to kill the run at each call";
    }
    const std::string sim_bin = KORMIX_SIM_BIN;
    // Settings in several blocks, so that the resident copy changes in more than one span.
    const std::vector<std::string> words = {"--memory",       "memory.img",   "--set",
                                            "prompt-lines=9", "--set",        "screen.border=4",
                                            "--set",          "drawing.200=3"};
    // The resident copy the driver as it is, so that only the bytes of the settings given
    // change, in spans apart.
    const auto resident_as_driver = [](testing::SimFolder& pc) {
        std::vector<uint8_t> bytes = pc.before.bytes();
        std::copy(pc.driver.begin(), pc.driver.begin() + 4096, bytes.begin() + 0x2000 * 16 + 0x100);
        write_file(pc.folder.file("memory.img"), bytes);
        return bytes;
    };
    std::vector<uint8_t> memory;
    std::vector<uint8_t> saved;
    {
        testing::SimFolder reference;
        resident_as_driver(reference);
        ASSERT_EQ(run_program(sim_bin, words, reference.folder.path(), "").status, 0);
        memory = read_file(reference.folder.file("memory.img"));
        saved = read_file(reference.folder.file("TARNWICK.COM"));
    }
    int kills = 0;
    for (const std::string call : {"write", "pwrite64", "fdatasync", "fsync", "unlink"}) {
        for (int count = 1; count < 100; ++count) {
            SCOPED_TRACE(call + " #" + std::to_string(count));
            testing::SimFolder pc;
            const std::vector<uint8_t> before = resident_as_driver(pc);
            if (!killed_run(strace, pc.folder.path(), call, count, sim_bin, words)) {
                break;
            }
            ++kills;
            // A run that only reads the memory file puts it right, and no more.
            std::vector<std::string> dry = words;
            dry.push_back("--dry-run");
            const testing::ProgramOutcome looked = run_program(sim_bin, dry, pc.folder.path(), "");
            EXPECT_EQ(looked.status, 0) << looked.err;
            const std::vector<uint8_t> now = read_file(pc.folder.file("memory.img"));
            EXPECT_TRUE(now == memory || now == before) << "the memory file is torn";
            const testing::ProgramOutcome again = run_program(sim_bin, words, pc.folder.path(), "");
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_TRUE(read_file(pc.folder.file("memory.img")) == memory);
            EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), saved);
            EXPECT_EQ(names_in(pc.folder.path()),
                      (std::vector<std::string>{"TARNWICK.COM", "memory.img"}));
        }
    }
    EXPECT_GT(kills, 5);
}

}  // namespace
}  // namespace kormix
