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
        const size_t ends = text.find("128+n ended by signal n.\n");
        ASSERT_NE(ends, std::string::npos) << text;
        EXPECT_TRUE(text.compare(ends - 2, 2, ", ") == 0 || text.compare(ends - 2, 2, ",\n") == 0)
            << text;
#endif
        EXPECT_EQ(text.substr(text.size() - std::string(termination_statuses()).size() - 2),
                  std::string(termination_statuses()) + ".\n");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), text_width) << line;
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

// The list of screen colour names is filled: each line takes every name that fits, and the next
// name would not have fitted. The exit statuses of signals and console close stay on the line
// before them when they fit, and only then.
TEST(UsageText, FillsItsListsToTheirWidths) {
    for (const Program program : {Program::installer, Program::simulator}) {
        SCOPED_TRACE(program_name(program));
        const std::vector<std::string> lines = lines_of(usage_text(program));
        size_t names = 0;
        while (names < lines.size() &&
               (lines[names].size() < 7 ||
                lines[names].compare(lines[names].size() - 7, 7, "one of:") != 0)) {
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
            EXPECT_LE(lines[i].size(), text_width) << lines[i];
            if (i + 1 < end) {
                EXPECT_GT(lines[i].size() + 1 + first_word(lines[i + 1]).size(), text_width)
                    << lines[i];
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
            EXPECT_GT(before.size() + 1 + ends.size(), text_width) << before;
        } else {
            ASSERT_GT(last.size(), ends.size()) << last;
            EXPECT_EQ(last.substr(last.size() - ends.size() - 1), " " + ends);
            EXPECT_LE(last.size(), text_width) << last;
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

// --list-keys: each key's values begin in column 28, past the widest key, and go on in that
// column on the lines after it, filled: no line is wider than a terminal, and the first word of a
// line would not have fitted on the line before.
TEST(UsageText, TheKeysListPutsEachKeysValuesInTheirColumnFilled) {
    static_assert(text_width <= 80);
    const std::vector<std::string> lines = lines_of(keys_text());
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_LE(line.size(), text_width) << line;
        EXPECT_EQ(line.find_first_not_of(' ', line.find(' ')), value_column) << line;
        if (line[0] != ' ') {
            names.push_back(line.substr(0, line.find(' ')));
            values.push_back(line.substr(value_column));
            continue;
        }
        ASSERT_FALSE(values.empty()) << line;
        EXPECT_GT(lines[i - 1].size() + 1 + first_word(line).size(), text_width) << lines[i - 1];
        values.back() += " " + line.substr(value_column);
    }
    ASSERT_EQ(names.size(), setting_keys().size());
    for (size_t i = 0; i < names.size(); ++i) {
        const SettingKey* const key = find_setting_key(names[i]);
        ASSERT_NE(key, nullptr) << names[i];
        EXPECT_EQ(values[i], (key->read_only() ? "read-only: " : "") + std::string(key->values()));
    }
}

// Words fill each line as far as they fit, the lines after the first indented; a start wider
// than the indent goes on where it ends; the words kept together are never broken.
TEST(UsageText, FillsWordsIntoLinesOfTheTextsWidth) {
    const std::string forty(40, 'a');
    const std::string thirty_eight(38, 'b');
    const struct {
        std::string words;
        size_t indent;
        std::string start;
        std::string together;
        std::string filled;
    } cases[] = {
        {"", 0, "", "", "\n"},
        {"one  two ", 2, "", "", "  one two\n"},
        // 40 + 1 + 38 is the width itself: one line; a letter more goes to the next.
        {forty + " " + thirty_eight, 0, "", "", forty + " " + thirty_eight + "\n"},
        {forty + " " + thirty_eight + "c", 4, "", "",
         "    " + forty + "\n    " + thirty_eight + "c\n"},
        {"does this", 6, "  -x", "", "  -x  does this\n"},
        {"does", 2, "  --wide", "", "  --wide does\n"},
        {forty, 0, "", thirty_eight + " and more", forty + "\n" + thirty_eight + " and more\n"},
        {"a", 0, "", "ended by signal n.", "a ended by signal n.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filled(c.words, c.indent, c.start, c.together), c.filled) << c.words;
    }
}

}  // namespace
}  // namespace kormix
