#include "platform/posix/termination_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/console_input.h"
#include "driver_builder.h"
#include "platform/posix/posix_driver_files.h"
#include "platform/posix/terminal_input.h"
#include "support/child_process.h"
#include "support/pseudo_terminal.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::ChildProcess;
using testing::name_prompt;
using testing::PseudoTerminal;
using testing::same_mode;

volatile sig_atomic_t terms_seen = 0;
extern "C" void count_term(int) {
    ++terms_seen;
}

// Catches SIGTERM for the length of a test, so a held signal can be watched arriving.
class CountingTerm {
public:
    CountingTerm() {
        terms_seen = 0;
        struct sigaction action {};
        action.sa_handler = count_term;
        ::sigaction(SIGTERM, &action, &previous_);
    }
    ~CountingTerm() { ::sigaction(SIGTERM, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

bool blocked(int signal) {
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(TerminationSignalBlock, ASignalWaitsForTheReleaseAndThenActs) {
    CountingTerm counting;
    {
        TerminationSignalBlock hold;
        EXPECT_TRUE(blocked(SIGINT) && blocked(SIGTERM) && blocked(SIGHUP));
        ::raise(SIGTERM);
        EXPECT_EQ(terms_seen, 0);
        hold.release();
        EXPECT_EQ(terms_seen, 1);
    }
    EXPECT_EQ(terms_seen, 1);  // a second release (by the destructor) changes nothing
    EXPECT_FALSE(blocked(SIGTERM));
}

TEST(TerminationSignalBlock, AnOuterHoldStaysAfterAnInnerOneEnds) {
    TerminationSignalBlock outer;
    { TerminationSignalBlock inner; }
    EXPECT_TRUE(blocked(SIGTERM));
    outer.release();
    EXPECT_FALSE(blocked(SIGTERM));
}

class DriverFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing::make_temporary_folder();
        ASSERT_FALSE(folder.empty());
        driver = build_sample_driver();
        std::ofstream(path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(driver.data()),
                   static_cast<std::streamsize>(driver.size()));
    }
    void TearDown() override { testing::remove_folder(folder); }

    std::string path() const { return folder + "/TARNWICK.COM"; }
    std::vector<uint8_t> file() const {
        std::ifstream in(path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder;
    std::vector<uint8_t> driver;
};

// Every signal that would end the program by default, and none that is the program's own fault.
const int held_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2,
                            SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};

TEST(TerminationSignalBlock, HoldsEverySignalThatWouldEndTheProgram) {
    TerminationSignalBlock hold;
    for (const int signal : held_signals) {
        EXPECT_TRUE(blocked(signal)) << signal;
    }
#ifdef SIGRTMIN
    EXPECT_TRUE(blocked(SIGRTMIN));
    EXPECT_TRUE(blocked(SIGRTMAX));
#endif
    EXPECT_FALSE(blocked(SIGSEGV));
    EXPECT_FALSE(blocked(SIGTSTP));
}

// The save's hold keeps the stops waiting too: a run stopped between its check and its write
// would let another program in between them.
volatile sig_atomic_t stops_seen = 0;
extern "C" void count_stop(int) {
    ++stops_seen;
}

TEST(TerminationSignalBlock, TheSaveHoldAlsoKeepsTheJobControlStopsWaiting) {
    struct sigaction counting {};
    counting.sa_handler = count_stop;
    struct sigaction previous {};
    ::sigaction(SIGTSTP, &counting, &previous);
    stops_seen = 0;
    std::shared_ptr<void> hold = block_save_signals();
    for (const int signal : {SIGTERM, SIGINT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        EXPECT_TRUE(blocked(signal)) << signal;
    }
    ::raise(SIGTSTP);
    EXPECT_EQ(stops_seen, 0);
    hold.reset();
    EXPECT_EQ(stops_seen, 1);  // acted on as soon as the save is over
    for (const int signal : {SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}) {
        EXPECT_FALSE(blocked(signal)) << signal;
    }
    ::sigaction(SIGTSTP, &previous, nullptr);
}

// A save must never be cut between its write and its close, nor between a failed close and the
// old bytes put back: the hold goes with the open file, not with its close.
TEST_F(DriverFolder, TheSignalsAreHeldWhileTheDriverFileIsOpen) {
    PosixDriverFiles files(block_termination_signals);
    for (const bool closed_by_hand : {true, false}) {
        CountingTerm counting;
        {
            std::unique_ptr<DriverFile> file = files.open_read_write(path());
            ASSERT_TRUE(file);
            EXPECT_TRUE(blocked(SIGINT) && blocked(SIGTERM) && blocked(SIGQUIT));
            ::raise(SIGTERM);
            EXPECT_EQ(file->write(driver.data(), driver.size()), static_cast<long>(driver.size()));
            EXPECT_TRUE(file->sync());
            EXPECT_EQ(terms_seen, 0);
            if (closed_by_hand) {
                EXPECT_TRUE(file->close());
                EXPECT_EQ(terms_seen, 0);
            }
        }
        EXPECT_EQ(terms_seen, 1) << (closed_by_hand ? "closed" : "dropped");
        EXPECT_FALSE(blocked(SIGTERM));
    }
    EXPECT_FALSE(files.open_read_write(folder + "/NONE.COM"));
    EXPECT_FALSE(blocked(SIGTERM));  // a failed open holds nothing
}

struct SignalCase {
    int signal;
    int status;
};

TEST_F(DriverFolder, ASignalAtAPromptEndsTheProgramAndLeavesTheFile) {
    for (const SignalCase c : {SignalCase{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        ChildProcess child;
        ASSERT_TRUE(child.start_with_pipes(KORMIX_INSTALL_BIN, folder));
        ASSERT_TRUE(child.read_until(name_prompt)) << child.output();
        child.signal(c.signal);
        EXPECT_EQ(child.wait_for_exit(), c.status) << "signal " << c.signal;
        child.read_to_end();
        EXPECT_EQ(child.output().find('\x1b'), std::string::npos) << "signal " << c.signal;
        EXPECT_EQ(file(), driver);
    }
}

TEST_F(DriverFolder, ASignalIgnoredByTheCallerStaysIgnored) {
    ChildProcess child;
    child.ignored_signals = {SIGHUP};
    ASSERT_TRUE(child.start_with_pipes(KORMIX_INSTALL_BIN, folder));
    ASSERT_TRUE(child.read_until(name_prompt)) << child.output();
    child.signal(SIGHUP);
    // Still at its prompt: the next answer is taken and the dialogue goes on.
    child.send_input("\n");
    ASSERT_TRUE(child.read_until("Input desired interrupt vector no [7A]:")) << child.output();
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait_for_exit(), 143);
    EXPECT_EQ(file(), driver);
}

class TerminalRun : public DriverFolder {
protected:
    void SetUp() override {
        DriverFolder::SetUp();
        if (!pty.ok()) {
            GTEST_SKIP() << "no pseudo-terminal here";
        }
        before = pty.mode();
        ASSERT_TRUE(child.start_on_terminal(KORMIX_INSTALL_BIN, folder, pty.slave_name()));
        // The prompt is out, in the terminal's own colours again, before the program waits.
        ASSERT_TRUE(child.read_until(std::string(name_prompt) + "\x1b[0m", pty.master()))
            << child.output();
    }

    // Once the child has gone, the rest of what it wrote.
    void collect_output() {
        pty.close_slave();
        child.read_to_end(pty.master());
    }

    PseudoTerminal pty;
    ChildProcess child;
    termios before{};
};

TEST_F(TerminalRun, TheDialogueHasItsPcColorsAndAnswersEchoInTheTerminals) {
    // The name, then an empty answer to each of the eight questions after it.
    pty.type("tarnwick\r" + std::string(8, '\r'));
    EXPECT_EQ(child.wait_for_exit(), 0);
    EXPECT_TRUE(same_mode(pty.mode(), before));
    collect_output();
    const std::string& out = child.output();
    EXPECT_EQ(out.find("\x1b[0;37;40m" + std::string(77, ' ') + "\r\n" + std::string(77, ' ')), 0u);
    EXPECT_NE(out.find("\x1b[0;94;40mKORMIX - AutoCAD Driver Installation Program Ver 2.01"),
              std::string::npos);
    EXPECT_NE(out.find(std::string(name_prompt) + "\x1b[0mtarnwick\r\n"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;97;40mAutoCAD ADI driver was successfully modified!"),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
    EXPECT_EQ(file(), driver);
}

TEST_F(TerminalRun, ControlCAtAPromptRestoresTheTerminal) {
    pty.type("TARN\x03");
    EXPECT_EQ(child.wait_for_exit(), 130);
    EXPECT_TRUE(same_mode(pty.mode(), before));
    collect_output();
    EXPECT_EQ(child.output().substr(child.output().size() - 6), "\x1b[0m\r\n");
    EXPECT_EQ(file(), driver);
}

// A key wait on the terminal in a child of its own; the test watches the terminal's mode.
class KeyWaitChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.ok()) {
            GTEST_SKIP() << "no pseudo-terminal here";
        }
        before = pty.mode();
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A process group of its own, whose parent (this test) is in another group of the
            // same session: the group is never orphaned, so a stop signal is not discarded,
            // whether the suite was started at a terminal, detached or in the background.
            ::setpgid(0, 0);
            end_run_on_termination_signals();
            // Standard input, as the program reads its terminal.
            if (::dup2(pty.slave(), STDIN_FILENO) < 0) {
                ::_exit(125);
            }
            FdByteSource source(STDIN_FILENO);
            TerminalInput input(source);
            input.wait_key();
            ::_exit(0);
        }
        ::setpgid(pid, pid);  // whichever runs first; the other finds it done
        ASSERT_TRUE(wait_for_key_mode(true));
    }

    void TearDown() override {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            testing::wait_for_child(pid, status, "the key wait");
        }
    }

    // Waits for the child to put the terminal in its key mode (or to give it back).
    bool wait_for_key_mode(bool wanted) {
        for (int tries = 0; tries < 20000; ++tries) {
            if (((pty.mode().c_lflag & (ICANON | ECHO)) == 0) == wanted) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    int exit_status() {
        int status = 0;
        const bool ended = testing::wait_for_child(pid, status, "the key wait");
        pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    PseudoTerminal pty;
    termios before{};
    pid_t pid = -1;
};

// A signal in the middle of a key wait, with the terminal out of its own mode, still puts the
// mode back.
TEST_F(KeyWaitChild, ASignalThatEndsTheProgramGivesTheTerminalItsModeBack) {
    ::kill(pid, SIGQUIT);
    EXPECT_EQ(exit_status(), 128 + SIGQUIT);
    EXPECT_TRUE(same_mode(pty.mode(), before));
}

// Stopped, the program leaves the terminal as it found it; continued, it waits for its key in
// its key mode again, and a key ends the wait.
TEST_F(KeyWaitChild, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
    if (::getpgid(pid) != pid) {
        GTEST_SKIP() << "no process group of its own for the child here, so no job control";
    }
    ::kill(pid, SIGTSTP);
    int status = 0;
    ASSERT_TRUE(testing::wait_for_child(pid, status, "the key wait", 20000, true));
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(same_mode(pty.mode(), before));
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(wait_for_key_mode(true));
    pty.type("k");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(same_mode(pty.mode(), before));
}

}  // namespace
}  // namespace kormix
