#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/platform.h"
#include "run/command_line.h"

namespace kormix {
namespace {

// The exit statuses of a signal or a console close are the ones this build gives: signals where
// signals end a run, Ctrl-C, Ctrl-Break and a console close on Windows; and the text keeps its
// width.
TEST(UsageText, GivesTheSignalAndConsoleCloseStatusesOfThisPlatform) {
    for (const Program program : {Program::installer, Program::simulator}) {
        SCOPED_TRACE(program_name(program));
        const std::string text = usage_text(program);
#ifdef _WIN32
        EXPECT_EQ(text.find("signal"), std::string::npos) << text;
        for (const char* status : {"130 ended by Ctrl-C", "149 by Ctrl-Break", "129 by closing"}) {
            EXPECT_NE(text.find(status), std::string::npos) << status;
        }
#else
        EXPECT_NE(text.find(", 128+n ended by signal n.\n"), std::string::npos) << text;
#endif
        EXPECT_EQ(text.substr(text.size() - std::string(outside_end_statuses()).size() - 2),
                  std::string(outside_end_statuses()) + ".\n");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 89u) << line;
        }
    }
}

}  // namespace
}  // namespace kormix
