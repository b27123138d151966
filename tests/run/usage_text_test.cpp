#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/command_line.h"
#include "settings/setting_keys.h"

namespace kormix {
namespace {

// The exit statuses of a signal or a console close are the ones this build gives: signals where
// signals end a run, Ctrl-C, Ctrl-Break and a console close on Windows; and the text keeps its
// width.
TEST(UsageText, GivesTheSignalAndConsoleCloseStatusesOfThisPlatform) {
    for (const Program program : {Program::installer, Program::simulator}) {
        SCOPED_TRACE(program_name(program));
        const std::string text = usage_text(program);
#ifdef KORMIX_PLATFORM_WINDOWS
        EXPECT_EQ(text.find("signal"), std::string::npos) << text;
        for (const char* status : {"130 ended by Ctrl-C", "149 by Ctrl-Break", "129 by closing"}) {
            EXPECT_NE(text.find(status), std::string::npos) << status;
        }
#else
        EXPECT_NE(text.find(", 128+n ended by signal n.\n"), std::string::npos) << text;
#endif
        EXPECT_EQ(text.substr(text.size() - std::string(termination_statuses()).size() - 2),
                  std::string(termination_statuses()) + ".\n");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 89u) << line;
        }
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string first_word(const std::string& line) {
    const size_t from = line.find_first_not_of(' ');
    return from == std::string::npos ? "" : line.substr(from, line.find(' ', from) - from);
}

// The list of screen colour names is filled to 78 columns: each line takes every name that fits,
// and the next name would not have fitted. The exit statuses of signals and console close stay on
// the line before them when they fit in its 89 columns, and only then.
TEST(UsageText, FillsItsListsToTheirWidths) {
    for (const Program program : {Program::installer, Program::simulator}) {
        SCOPED_TRACE(program_name(program));
        const std::vector<std::string> lines = lines_of(usage_text(program));
        size_t names = 0;
        while (names < lines.size() &&
               lines[names].find("where NAME is one of:") == std::string::npos) {
            ++names;
        }
        ASSERT_LT(names + 2, lines.size());
        size_t end = names + 1;
        while (end < lines.size() && lines[end].rfind("    ", 0) == 0) {
            ++end;
        }
        ASSERT_GT(end, names + 2) << "a list of one line shows no filling";
        std::string listed;
        for (size_t i = names + 1; i < end; ++i) {
            listed += lines[i].substr(3);
            EXPECT_LE(lines[i].size(), 78u) << lines[i];
            if (i + 1 < end) {
                EXPECT_GT(lines[i].size() + 1 + first_word(lines[i + 1]).size(), 78u) << lines[i];
            }
        }
        std::string screen_keys;
        for (const SettingKey& key : setting_keys()) {
            if (key.name().rfind("screen.", 0) == 0) {
                screen_keys += " " + std::string(key.name().substr(7));
            }
        }
        EXPECT_EQ(listed, screen_keys) << "the screen colours, in the key table's order";

        const std::string ends = std::string(termination_statuses()) + ".";
        const std::string& last = lines.back();
        const std::string& before = lines[lines.size() - 2];
        if (last == ends) {
            EXPECT_GT(before.size() + 1 + ends.size(), 89u) << before;
        } else {
            ASSERT_GT(last.size(), ends.size()) << last;
            EXPECT_EQ(last.substr(last.size() - ends.size() - 1), " " + ends);
            EXPECT_LE(last.size(), 89u) << last;
        }
    }
}

// Each program's usage names its own options and none that only the other one takes.
TEST(UsageText, NamesTheOptionsOfItsOwnProgram) {
    for (const Program program : {Program::installer, Program::simulator}) {
        SCOPED_TRACE(program_name(program));
        const Program other =
            program == Program::installer ? Program::simulator : Program::installer;
        const std::string text = usage_text(program);
        std::vector<std::string> own;
        for (const OptionName& option : option_names(program)) {
            own.push_back(option.name);
            EXPECT_NE(text.find(" " + option.name), std::string::npos) << option.name;
        }
        for (const OptionName& option : option_names(other)) {
            if (std::find(own.begin(), own.end(), option.name) == own.end()) {
                EXPECT_EQ(text.find(option.name), std::string::npos) << option.name;
            }
        }
    }
}

// --list-keys: each key's values begin in column 28, past the widest key.
TEST(UsageText, TheKeysListPutsTheValuesInTheirColumn) {
    const std::vector<std::string> lines = lines_of(keys_text());
    ASSERT_EQ(lines.size(), setting_keys().size());
    for (const std::string& line : lines) {
        const std::string name = line.substr(0, line.find(' '));
        EXPECT_NE(find_setting_key(name), nullptr) << line;
        EXPECT_EQ(line.find_first_not_of(' ', name.size()), 28u) << line;
    }
}

// A sentence's last words stay on its line while the line keeps within 89 columns.
TEST(UsageText, ASentencesLastWordsStayOnItsLineWhileTheyFit) {
    const std::string text = "first line\n" + std::string(60, 'x');
    for (const auto& [words, own_line] : {std::pair<size_t, bool>{27, false}, {28, true}}) {
        const std::string last(words, 'w');
        EXPECT_EQ(ended_with(text, last), text + (own_line ? "\n" : " ") + last + ".\n") << words;
    }
    EXPECT_EQ(ended_with("a", "b"), "a b.\n");
}

}  // namespace
}  // namespace kormix
