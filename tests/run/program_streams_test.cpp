// The programs' standard streams when they fail: output that cannot be written, input that cannot
// be read, a non-blocking input, a terminal that goes away.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "driver_builder.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/prompt_lines_runs.h"
#include "support/pseudo_terminal.h"

namespace kormix::testing {
namespace {

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string sim_bin = KORMIX_SIM_BIN;

std::string text_of(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every face into a full disk: what was its output is an error, status 1; a run that wrote the
// driver keeps its status 0 and says that only the output was lost.
TEST(ProgramOutput, LostToAFullDeviceIsAnErrorWithItsReason) {
    struct Case {
        const std::string* program;
        std::vector<std::string> args;
        int status;
        bool writes_driver;
    };
    const Case cases[] = {
        {&install_bin, {"--help"}, 1, false},    {&install_bin, {"--version"}, 1, false},
        {&install_bin, {"--show"}, 1, false},    {&install_bin, {"--show", "--json"}, 1, false},
        {&install_bin, {"--dry-run"}, 1, false}, {&install_bin, {}, 0, true},
        {&sim_bin, {"--show"}, 1, false},        {&sim_bin, {}, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", *c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        const auto outcome = run_program("/bin/sh", args, folder.path(), "\n" + seven_lines);
        EXPECT_EQ(outcome.status, c.status);
        const std::string said = c.writes_driver
                                     ? ": the driver file was written, but standard output "
                                       "could not be written: No space left on device\n"
                                     : ": standard output could not be written: No space left "
                                       "on device\n";
        EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")),
                  c.writes_driver ? driver_with_lines(7) : build_sample_driver());
    }
}

// A standard output closed at the start is put on the null device, so that no file the program
// opens takes its number; what was written there is lost all the same, and told as such.
TEST(ProgramOutput, ClosedAtTheStartIsLostOutputWithItsReason) {
    struct Case {
        const std::string* program;
        std::vector<std::string> args;
        int status;
        bool writes_driver;
    };
    const Case cases[] = {
        {&install_bin, {"--help"}, 1, false},
        {&install_bin, {"--show"}, 1, false},
        {&install_bin, {"--dry-run"}, 1, false},
        {&install_bin, {"--set", "prompt-lines=7"}, 0, true},
        {&install_bin, {}, 0, true},
        {&sim_bin, {"--show", "--json"}, 1, false},
        {&sim_bin, {"--set", "prompt-lines=7"}, 0, true},
        {&sim_bin, {}, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >&-", *c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(*c.program + " " + (c.args.empty() ? "" : c.args.front()));
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        const auto outcome = run_program("/bin/sh", args, folder.path(), "\n" + seven_lines);
        EXPECT_EQ(outcome.status, c.status);
        const std::string said = c.writes_driver
                                     ? ": the driver file was written, but standard output "
                                       "could not be written: it was closed when the program "
                                       "started\n"
                                     : ": standard output could not be written: it was closed "
                                       "when the program started\n";
        EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")),
                  c.writes_driver ? driver_with_lines(7) : build_sample_driver());
    }
}

// An input that cannot be read (here a folder) stops the run at its first question.
TEST(ProgramInput, AReadErrorStopsTheRunAndWritesNothing) {
    for (const std::string* program : {&install_bin, &sim_bin}) {
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        const auto outcome =
            run_program("/bin/sh", {"-c", "exec \"$0\" --backup <.", *program}, folder.path(), "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(": the answers could not be read (Is a directory), so the run "
                                   "stopped and nothing was written\n"),
                  std::string::npos)
            << outcome.err;
        // The dialogue shows its prompt and nothing after it.
        EXPECT_EQ(outcome.out.size() - outcome.out.rfind(name_prompt), name_prompt.size());
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
        EXPECT_FALSE(std::filesystem::exists(folder.file("TARNWICK.BAK")));
    }
}

// Answers that come late on a non-blocking input are waited for, not taken as its end.
TEST(ProgramInput, LateAnswersOnANonBlockingPipeAreWaitedFor) {
    TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), build_sample_driver());
    write_file(folder.file("MYDRV.COM"), build_sample_driver());
    ChildProcess child;
    child.nonblocking_input = true;
    child.error_file = folder.file("errors");
    ASSERT_TRUE(child.start_with_pipes(install_bin.c_str(), folder.path()));
    ASSERT_TRUE(child.read_until(name_prompt)) << child.output();
    child.send_input("mydrv\n");
    ASSERT_TRUE(child.read_until("interrupt vector")) << child.output();
    child.send_input(seven_lines);
    EXPECT_EQ(child.wait_for_exit(), 0);
    EXPECT_EQ(text_of(read_file(folder.file("errors"))), "");
    EXPECT_EQ(read_file(folder.file("MYDRV.COM")), driver_with_lines(7));
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
}

// A terminal that goes away under a run that ignores the hang-up, its other end closed or the
// terminal hung up: the half-answered dialogue is not saved.
TEST(ProgramInput, ATerminalThatGoesAwayStopsTheRunAndWritesNothing) {
    for (const bool hang_up : {false, true}) {
        SCOPED_TRACE(hang_up ? "hung up" : "other end closed");
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        ChildProcess child;
        child.ignored_signals = {SIGHUP};
        child.error_file = folder.file("errors");
        ASSERT_TRUE(child.start_on_terminal(install_bin.c_str(), folder.path(), pty.slave_name()));
        ASSERT_TRUE(child.read_until(name_prompt, pty.master())) << child.output();
        pty.type("\r\r\r\r");
        ASSERT_TRUE(child.read_until("Enter selection", pty.master())) << child.output();
        if (hang_up) {
            // Reads then give nothing, as at the end of input, but the terminal says it hung up.
            if (::ioctl(pty.slave(), TIOCVHANGUP) != 0) {
                child.signal(SIGKILL);
                child.wait_for_exit();
                GTEST_SKIP() << "hanging up a terminal needs root";
            }
        } else {
            pty.close_master();
        }
        EXPECT_EQ(child.wait_for_exit(), 1);
        const std::string errors = text_of(read_file(folder.file("errors")));
        EXPECT_NE(errors.find("kormix-install: the answers could not be read ("), std::string::npos)
            << errors;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
    }
}

}  // namespace
}  // namespace kormix::testing
