#include "platform/posix/terminal_restore.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kormix
