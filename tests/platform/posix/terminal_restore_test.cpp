#include "platform/posix/terminal_restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pseudo_terminal.h"

namespace kormix {
namespace {

using testing::PseudoTerminal;
using testing::same_mode;

// A continue after a stop takes the key mode again only while a key wait is on. Once the wait
// is giving the terminal its own mode back (or has done so), a continue must leave the terminal
// alone, or the user would be left typing blind at the next prompt. The pseudo-terminal is no
// controlling terminal of this process, so it has no foreground to be in.
TEST(TerminalRestore, AContinueTakesTheKeyModeOnlyWhileAKeyWaitWantsIt) {
    PseudoTerminal pty;
    if (!pty.ok()) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const termios own = pty.mode();
    termios key_mode = own;
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    enum class Wait { on, ending, over };
    struct Case {
        const char* name;
        Wait wait;
        bool key_mode_again;
    };
    const Case cases[] = {
        {"in the middle of the wait", Wait::on, true},
        {"the terminal given back, the wait not yet over", Wait::ending, false},
        {"after the wait", Wait::over, false},
    };
    for (const Case& c : cases) {
        // The wait as the terminal input goes through it, up to the stop.
        terminal_restore::note_key_mode(pty.slave(), own, key_mode);
        ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &key_mode), 0);
        if (c.wait != Wait::on) {
            terminal_restore::note_key_mode_ending();
            ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &own), 0);
        }
        if (c.wait == Wait::over) {
            terminal_restore::note_key_mode_left();
        }
        terminal_restore::leave_key_mode_for_stop();  // the stop
        EXPECT_TRUE(same_mode(pty.mode(), own)) << c.name;
        terminal_restore::resume_key_mode();  // the continue
        EXPECT_TRUE(same_mode(pty.mode(), c.key_mode_again ? key_mode : own)) << c.name;
        terminal_restore::note_key_mode_left();
        ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &own), 0);
    }
}

// Where the terminal is the controlling one, its foreground group is known: a continue takes the
// key mode again in the foreground, and leaves the terminal alone in the background, where a
// change of mode would only stop the program again. Run in a child of its own session, whose
// controlling terminal the pseudo-terminal becomes.
TEST(TerminalRestore, AContinueInTheBackgroundLeavesTheTerminalAlone) {
    PseudoTerminal pty;
    if (!pty.ok()) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const std::string slave = pty.slave_name();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // never outlives the test
        ::signal(SIGTTOU, SIG_IGN);
        const int fd = ::setsid() < 0 ? -1 : ::open(slave.c_str(), O_RDWR);
        if (fd < 0 || ::tcgetpgrp(fd) != ::getpgrp()) {
            ::_exit(10);
        }
        termios own{};
        ::tcgetattr(fd, &own);
        termios key_mode = own;
        key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        const auto mode_is = [fd](const termios& wanted) {
            termios now{};
            return ::tcgetattr(fd, &now) == 0 && testing::same_mode(now, wanted);
        };
        terminal_restore::note_key_mode(fd, own, key_mode);
        ::tcsetattr(fd, TCSANOW, &key_mode);
        terminal_restore::leave_key_mode_for_stop();
        terminal_restore::resume_key_mode();  // in the foreground
        if (!mode_is(key_mode)) {
            ::_exit(11);
        }
        // Another group of the session takes the foreground.
        const pid_t other = ::fork();
        if (other == 0) {
            ::setpgid(0, 0);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(other, other);
        if (::tcsetpgrp(fd, other) != 0) {
            ::kill(other, SIGKILL);
            ::_exit(12);
        }
        terminal_restore::leave_key_mode_for_stop();
        terminal_restore::resume_key_mode();  // in the background
        const bool left_alone = mode_is(own);
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        ::_exit(left_alone ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no controlling terminal, 11: not taken in the "
                                         "foreground, 12: no other foreground, 13: taken in the "
                                         "background";
}

}  // namespace
}  // namespace kormix
