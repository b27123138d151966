// A settings file read through the programs' standard streams on a POSIX system: standard input
// that cannot be read, is closed or hangs up, and a deep JSON document under a small stack.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver_builder.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"

namespace kormix::testing {
namespace {

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string sim_bin = KORMIX_SIM_BIN;

std::string text_of(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Standard input a folder, or closed: both are refused with status 2, as a folder named as the
// settings file is. Either way the --set beside it is not applied and nothing is written,
// by the installer and the simulator alike.
TEST(SettingsFileStreams, StandardInputThatCannotBeReadWritesNothing) {
    struct Case {
        const std::string* program;
        std::string redirection;
        std::vector<std::string> more;
        int status;
        std::string said;
    };
    const std::string unreadable = ": --settings: standard input is a folder, not a settings file";
    const std::string closed =
        ": --settings: standard input is closed, so there is no settings file to read";
    const Case cases[] = {
        {&install_bin, "<.", {}, 2, unreadable},
        {&install_bin, "<.", {"--set", "screen.border=4"}, 2, unreadable},
        {&sim_bin, "<.", {"--set", "screen.border=4"}, 2, unreadable},
        {&install_bin, "<&-", {}, 2, closed},
        {&install_bin, "<&-", {"--set", "screen.border=4"}, 2, closed},
        {&sim_bin, "<&-", {}, 2, closed},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", "exec \"$0\" --settings - \"$@\" " + c.redirection,
                                         *c.program};
        args.insert(args.end(), c.more.begin(), c.more.end());
        SCOPED_TRACE(args[1] + " " + (c.more.empty() ? "" : c.more.back()));
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        const auto run = run_program("/bin/sh", args, folder.path(), "");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
    }
}

// Whether `pid` waits in a read of its standard input.
bool reading_standard_input(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    std::string fd;
    return file >> number >> fd && number == std::to_string(SYS_read) && fd == "0x0";
}

// A terminal that goes away while the settings are typed at it, under a run that ignores the
// hang-up: what was typed so far is not taken for the whole file.
TEST(SettingsFileStreams, ATerminalThatGoesAwayStopsTheRunAndWritesNothing) {
    for (const bool hang_up : {false, true}) {
        SCOPED_TRACE(hang_up ? "hung up" : "other end closed");
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        ChildProcess child;
        child.ignored_signals = {SIGHUP};
        child.error_file = folder.file("errors");
        child.arguments = {"--settings", "-", "--set", "screen.border=4"};
        ASSERT_TRUE(child.start_on_terminal(install_bin.c_str(), folder.path(), pty.slave_name()));
        pty.type("vector=7B\n");
        // Gone only once the run reads the terminal, so that it is the run's terminal that goes.
        bool reading = false;
        for (int tries = 0; tries < 1000 && !reading; ++tries) {
            reading = reading_standard_input(child.pid());
            if (!reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!reading) {
            child.signal(SIGKILL);
            child.wait_for_exit();
            GTEST_SKIP() << "cannot see where the run waits (/proc/PID/syscall)";
        }
        if (hang_up) {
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
        EXPECT_NE(errors.find("kormix-install: --settings: standard input could not be read ("),
                  std::string::npos)
            << errors;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
    }
}

// A document nested 80,000 deep (160 KB) is refused by its depth with a stack of 1 MiB, the
// default of a Windows program, before any of it is built or quoted.
TEST(SettingsFileStreams, DeepJsonIsRefusedUnderASmallStack) {
    const std::string deep =
        "{\"format\":1,\"vector\":" + std::string(80000, '[') + std::string(80000, ']') + "}";
    for (const std::string* program : {&install_bin, &sim_bin}) {
        SCOPED_TRACE(*program);
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        write_file(folder.file("deep.json"), std::vector<uint8_t>(deep.begin(), deep.end()));
        const auto run = run_program(
            "/bin/sh", {"-c", "ulimit -s 1024 && exec \"$0\" --settings deep.json", *program},
            folder.path(), "");
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(": deep.json: nested deeper than 32 levels"), std::string::npos)
            << run.err;
        EXPECT_LT(run.err.size(), 200u);
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
    }
}

}  // namespace
}  // namespace kormix::testing
