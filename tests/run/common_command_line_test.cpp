/*
 * Checks a quick reading of the command line that may decline a line but must agree with the full
 * parser where it answers. One test builds lines from a fixed word list, tries the quick reading
 * first and runs the full parser on the lines it took, once for each program, then compares the
 * results field by field. The other test pins by hand which lines are taken and which are left.
 * Both give each line a fresh CommandLine, so nothing carries over from the line before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"
#include "run/program_start.h"

namespace kormix {
namespace {

// The brackets keep an empty word visible in a failure message: {"", "-x"} becomes "[] [-x] ", and
// a line of no words becomes an empty text.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "] ";
    }
    return text;
}

// The checks are EXPECT and not ASSERT, so one line reports every compared field that differs
// instead of stopping at the first.
void expect_same(const CommandLine& quick, const CommandLine& full) {
    EXPECT_EQ(quick.help, full.help);
    EXPECT_EQ(quick.version, full.version);
    EXPECT_EQ(quick.list_keys, full.list_keys);
    EXPECT_EQ(quick.driver, full.driver);
    EXPECT_EQ(quick.color, full.color);
    EXPECT_EQ(quick.show, full.show);
    EXPECT_EQ(quick.json, full.json);
    EXPECT_EQ(quick.dry_run, full.dry_run);
    EXPECT_EQ(quick.backup, full.backup);
    EXPECT_EQ(quick.settings, full.settings);
    EXPECT_EQ(quick.settings_file, full.settings_file);
    EXPECT_EQ(quick.memory_file, full.memory_file);
    EXPECT_EQ(quick.attributes, full.attributes);
    EXPECT_EQ(quick.screenshot, full.screenshot);
}

// Every line of up to four words from words that the quick reading knows, words it must leave
// alone and words that are near to both: whenever it answers, the full parser agrees, for both
// programs.
TEST(CommonCommandLine, NeverDisagreesWithTheFullParser) {
    // The 22 words make 1 + 22 + 484 + 10648 + 234256 = 245411 lines, so one more word here adds
    // over 45000 lines to the run.
    const std::vector<std::string> words = {"--show",
                                            "--json",
                                            "--dry-run",
                                            "--backup",
                                            "--set",
                                            "vector=7A",
                                            "X.COM",
                                            "--set=vector=7B",
                                            "--set=drawing.3=5",
                                            "palette.2=3F",
                                            "nokey",
                                            "vector=zz",
                                            "-",
                                            "--",
                                            "",
                                            "-x",
                                            "--set=",
                                            "--color=never",
                                            "--shows",
                                            "-h",
                                            "--memory",
                                            "a=b=c"};
    size_t answered = 0;
    // Starting from the empty line both tests a run without arguments and gives the first pass
    // something to extend.
    std::vector<std::vector<std::string>> lines = {{}};
    for (size_t length = 1; length <= 4; ++length) {
        std::vector<std::vector<std::string>> longer;
        for (const std::vector<std::string>& line : lines) {
            // The list keeps the shorter lines too, and only those one word short may grow.
            // Without this, length 2 would extend the empty line again and repeat the 22 one-word
            // lines.
            if (line.size() + 1 != length) {
                continue;
            }
            for (const std::string& word : words) {
                std::vector<std::string> next = line;
                next.push_back(word);
                longer.push_back(next);
            }
        }
        // The new lines are added after the inner loop, since growing the vector while it is being
        // walked would invalidate the iterators.
        lines.insert(lines.end(), longer.begin(), longer.end());
    }
    for (const std::vector<std::string>& args : lines) {
        CommandLine quick;
        if (!read_common_command_line(args, quick)) {
            continue;
        }
        ++answered;
        for (const Program program : {Program::installer, Program::simulator}) {
            SCOPED_TRACE(joined(args) + (program == Program::installer ? "(installer)" : "(sim)"));
            CommandLine full;
            std::string problem;
            // A line the quick reading took but the parser refuses is already a disagreement, so
            // the test stops here with the parser's reason and compares no half-read result.
            ASSERT_TRUE(parse_command_line(program, args, full, problem)) << problem;
            expect_same(quick, full);
        }
    }
    // The quick reading answers a good share of these, or the comparison would show nothing.
    EXPECT_GT(answered, 500u);
}

// The lines that the start must read quickly are read so, and the rest are left to the parser,
// which gives their refusals.
TEST(CommonCommandLine, TakesTheCommonLinesAndLeavesTheRest) {
    const std::vector<std::vector<std::string>> taken = {
        {},
        {"tarnwick"},
        {"--show", "X.COM"},
        {"--show", "--json", "X.COM"},
        {"--json", "--show"},
        {"--dry-run", "X.COM"},
        {"--set", "vector=7B", "--set=drawing.3=5", "X.COM"},
        {"--dry-run", "--set", "palette.2=3F"},
    };
    for (const std::vector<std::string>& args : taken) {
        SCOPED_TRACE(joined(args));
        CommandLine line;
        EXPECT_TRUE(read_common_command_line(args, line));
    }
    // Left means that the quick reading returns false, not that the line is wrong. Some differ
    // little from the taken ones: "--json" needs "--show" beside it, and "vector" given twice is
    // left although each value would do alone.
    const std::vector<std::vector<std::string>> left = {
        {"--show", "--show"},
        {"--json"},
        {"--show", "--set", "vector=7B"},
        {"--show", "--dry-run"},
        {"--set", "vector=zz"},
        {"--set", "vector=7A", "--set", "vector=7B"},
        {"--set", "vector"},
        {"--set"},
        {"A", "B"},
        {"--backup"},
        {"--", "-odd.com"},
        {"--help"},
        {"--color=never"},
        {""},
    };
    for (const std::vector<std::string>& args : left) {
        SCOPED_TRACE(joined(args));
        CommandLine line;
        EXPECT_FALSE(read_common_command_line(args, line));
    }
}

}  // namespace
}  // namespace kormix
