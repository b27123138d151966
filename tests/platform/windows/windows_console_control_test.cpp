/*
 * Checks that console control events map to exit statuses, and that ending the run from a second
 * thread waits while a deferral is held. The two threads share the atomics at namespace scope.
 */
#include "platform/windows/windows_console_control.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace kormix {
namespace {

TEST(WindowsConsoleControl, EachEventEndsWithTheStatusOfItsSignal) {
    struct Case {
        unsigned long event;
        int status;
    };
    // Each known status is 128 plus a signal number: Ctrl-C gives 128 + 2 = 130 and Ctrl-Break 128
    // + 21 = 149. An unknown event gives -1.
    const Case cases[] = {
        {CTRL_C_EVENT, 130},      {CTRL_BREAK_EVENT, 149},    {CTRL_CLOSE_EVENT, 129},
        {CTRL_LOGOFF_EVENT, 129}, {CTRL_SHUTDOWN_EVENT, 129}, {7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(status_for_console_control(c.event), c.status);
    }
}

std::atomic<bool> released{false};
std::atomic<int> ended_with{0};
std::atomic<bool> ended_after_release{false};

TEST(WindowsConsoleControl, AnEndDuringAHoldWaitsForItsRelease) {
    std::shared_ptr<void> hold = defer_console_control();
    std::thread handler([] {
        end_run_for_console_control(CTRL_C_EVENT, [](int status) {
            ended_after_release = released.load();
            ended_with = status;
        });
    });
    // Still held: the handler, however far it has come, must not have ended the run.
    ::Sleep(50);
    EXPECT_EQ(ended_with.load(), 0);
    // Set before the reset, or the handler could end first and record false.
    released = true;
    hold.reset();
    handler.join();
    EXPECT_EQ(ended_with.load(), 130);
    EXPECT_TRUE(ended_after_release.load());
}

}  // namespace
}  // namespace kormix
