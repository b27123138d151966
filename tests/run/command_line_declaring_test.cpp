/*
 * Compares two ways of reading a command line, parse_command_line and
 * parse_command_line_with_every_option, and expects them to agree. The single test grows lines of
 * zero to three words from a fixed vocabulary and gives each line to both parsers, once for each
 * program. It then compares the verdict, the problem text and the fields listed in expect_same.
 * Both parsers read the same vector of words, but each writes to its own fresh CommandLine and
 * string, so nothing carries over from one line to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"

namespace kormix {
namespace {

// The brackets keep word boundaries visible in a trace: an empty word shows as "[] ", and a word
// holding a blank stays one item.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "] ";
    }
    return text;
}

// These are EXPECT checks, so a line read differently reports all its differing fields at once and
// the test goes on to the next line.
void expect_same(const CommandLine& named, const CommandLine& every) {
    EXPECT_EQ(named.help, every.help);
    EXPECT_EQ(named.version, every.version);
    EXPECT_EQ(named.list_keys, every.list_keys);
    EXPECT_EQ(named.run.driver, every.run.driver);
    EXPECT_EQ(named.color, every.color);
    EXPECT_EQ(named.show, every.show);
    EXPECT_EQ(named.json, every.json);
    EXPECT_EQ(named.run.dry_run, every.run.dry_run);
    EXPECT_EQ(named.run.backup, every.run.backup);
    EXPECT_EQ(named.run.wait.wait, every.run.wait.wait);
    EXPECT_EQ(named.run.wait.seconds, every.run.wait.seconds);
    EXPECT_EQ(named.strict, every.strict);
    EXPECT_EQ(named.settings, every.settings);
    EXPECT_EQ(named.settings_file, every.settings_file);
    EXPECT_EQ(named.memory_file, every.memory_file);
    EXPECT_EQ(named.attributes, every.attributes);
    EXPECT_EQ(named.screenshot, every.screenshot);
}

// The parse declares to CLI11 only the options its words name. Every line of up to three words,
// from options, their values, operands, slips and words that look like options, reads the same
// as with every option declared, accepted or refused with the same words, for both programs.
TEST(CommandLineDeclaring, EveryLineReadsAsWithEveryOption) {
    const std::vector<std::string> words = {"--show",
                                            "--json",
                                            "--dry-run",
                                            "--backup",
                                            "--strict",
                                            "--set",
                                            "vector=7A",
                                            "X.COM",
                                            "--set=drawing.3=5",
                                            "nokey",
                                            "-",
                                            "--",
                                            "",
                                            "-x",
                                            "--color=never",
                                            "--color",
                                            "--shows",
                                            "-h",
                                            "-hV",
                                            "--memory",
                                            "--settings",
                                            "--show=1",
                                            "--attributes",
                                            "--screenshot=",
                                            "--list-keys"};
    // Starts from the line without words, so that one is compared too.
    std::vector<std::vector<std::string>> lines = {{}};
    // The vector grows while it is walked, shorter lines first. An index is used because push_back
    // may move the elements and would leave an iterator or a range loop dangling.
    for (size_t from = 0; from < lines.size(); ++from) {
        // Lines of three words are not extended, which ends the growth. With 25 words that gives 1
        // + 25 + 625 + 15625 = 16276 lines, each parsed for two programs.
        if (lines[from].size() == 3) {
            continue;
        }
        for (const std::string& word : words) {
            // The line is copied before push_back, since a reference into the vector might not
            // outlive it.
            std::vector<std::string> next = lines[from];
            next.push_back(word);
            lines.push_back(next);
        }
    }
    size_t accepted = 0;
    size_t refused = 0;
    for (const std::vector<std::string>& args : lines) {
        for (const Program program : {Program::installer, Program::simulator}) {
            SCOPED_TRACE(joined(args) + (program == Program::installer ? "(installer)" : "(sim)"));
            CommandLine named;
            CommandLine every;
            std::string named_problem;
            std::string every_problem;
            const bool named_ok = parse_command_line(program, args, named, named_problem);
            const bool every_ok =
                parse_command_line_with_every_option(program, args, every, every_problem);
            // A differing verdict ends the test here, as the comparisons below would only repeat
            // it. Both problem texts are printed, for one of them is the reason of the parser that
            // refused.
            ASSERT_EQ(named_ok, every_ok) << named_problem << " / " << every_problem;
            EXPECT_EQ(named_problem, every_problem);
            // The fields are compared for refused lines too, so both parsers must leave the same
            // values behind when they give up.
            expect_same(named, every);
            // The conditional yields the counter itself, not a copy, so the increment lands in one
            // of the two totals.
            ++(named_ok ? accepted : refused);
        }
    }
    // Both outcomes are well represented, or the comparison would show little.
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(refused, 10000u);
}

}  // namespace
}  // namespace kormix
