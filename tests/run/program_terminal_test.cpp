// The installer program at a terminal and under signals: what only a POSIX system can show.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "driver_builder.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"

namespace kormix::testing {
namespace {

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string name_prompt = "Enter name of driver to be modified [TARNWICK.COM ]:";
const std::string banner_in_color = "\x1b[0;94;40mKORMIX";

TEST(ProgramColor, OnATerminalUnlessTheEnvironmentOrTheOptionSaysNo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* no_color;
        const char* term;
        bool colored;
    };
    const Case cases[] = {
        {"plain terminal", {}, nullptr, "xterm", true},
        {"NO_COLOR set", {}, "1", "xterm", false},
        {"NO_COLOR empty", {}, "", "xterm", true},
        {"TERM dumb", {}, nullptr, "dumb", false},
        {"never", {"--color=never"}, nullptr, "xterm", false},
        {"always beats NO_COLOR", {"--color=always"}, "1", "dumb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string& folder = temp.path();
        write_file(folder + "/MYDRV.COM", build_sample_driver());
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        ChildProcess child;
        child.arguments = c.args;
        child.arguments.push_back("mydrv");
        child.environment = {{"NO_COLOR", c.no_color}, {"TERM", c.term}};
        ASSERT_TRUE(child.start_on_terminal(install_bin.c_str(), folder, pty.slave_name()));
        ASSERT_TRUE(child.read_until("interrupt vector", pty.master())) << child.output();
        pty.type(std::string(8, '\r'));
        EXPECT_EQ(child.wait_for_exit(), 0);
        pty.close_slave();
        child.read_to_end(pty.master());
        const std::string& out = child.output();
        EXPECT_EQ(out.find(banner_in_color) != std::string::npos, c.colored);
        EXPECT_EQ(out.find('\x1b') != std::string::npos, c.colored);
        // The operand stands after the name prompt as if typed, the terminal's line break after.
        const std::string plain = std::regex_replace(out, std::regex("\x1b\\[[0-9;]*m"), "");
        EXPECT_NE(plain.find(name_prompt + "mydrv\r\n\r\nInput desired interrupt vector"),
                  std::string::npos)
            << plain;
        EXPECT_EQ(read_file(folder + "/MYDRV.COM"), build_sample_driver());
    }
}

TEST(ProgramSignals, AnEndBeforeTheSaveSaysTheDriverWasNotChanged) {
    const TempFolder temp;
    const std::string& folder = temp.path();
    write_file(folder + "/TARNWICK.COM", build_sample_driver());
    const std::string errors = folder + "/errors";
    ChildProcess child;
    child.error_file = errors;
    ASSERT_TRUE(child.start_with_pipes(install_bin.c_str(), folder));
    child.send_input("\n");
    ASSERT_TRUE(child.read_until("interrupt vector")) << child.output();
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait_for_exit(), 128 + SIGTERM);
    const std::vector<uint8_t> err = read_file(errors);
    EXPECT_EQ(std::string(err.begin(), err.end()), "The driver file was not changed.\n");
    EXPECT_EQ(read_file(folder + "/TARNWICK.COM"), build_sample_driver());
}

// A handled signal (a continue, say) in the middle of a wait for input on a non-blocking pipe
// interrupts the wait but does not end it: the answers that come after it are taken.
TEST(ProgramSignals, AContinueWhileWaitingOnANonBlockingInputKeepsWaiting) {
    const TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), build_sample_driver());
    ChildProcess child;
    child.nonblocking_input = true;
    child.error_file = folder.file("errors");
    ASSERT_TRUE(child.start_with_pipes(install_bin.c_str(), folder.path()));
    ASSERT_TRUE(child.read_until(name_prompt)) << child.output();
    // A few, a moment apart: at least one comes while the program waits rather than reads.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.signal(SIGCONT);
    }
    child.send_input("\n");
    ASSERT_TRUE(child.read_until("interrupt vector")) << child.output();
    child.send_input(std::string(8, '\n'));
    EXPECT_EQ(child.wait_for_exit(), 0) << child.output();
    const std::vector<uint8_t> errors = read_file(folder.file("errors"));
    EXPECT_EQ(std::string(errors.begin(), errors.end()), "");
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
}

}  // namespace
}  // namespace kormix::testing
