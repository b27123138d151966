/*
 * Checks how parse_sim_options turns a list of words into a SimOptions or a complaint, without
 * starting a program or touching a file. A table covers accepted and refused command lines, and a
 * separate test covers the picture's file name, for which the table has no column. Every case
 * starts from fresh options and an empty complaint, so nothing carries over from one to the next.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

namespace kormix {
namespace {

// The three fields after accepted are compared only for accepted lines, and problem only for
// refused ones.
struct OptionCase {
    std::vector<std::string> args;
    bool accepted;
    bool help;
    bool attributes;
    const char* memory_file;  // null: none
    const char* problem;      // part of the complaint where refused
};

// The --attributes after the file name shows that --screenshot takes one word and that parsing
// then goes on.
TEST(SimOptions, ScreenshotTakesTheNextWordAsItsFile) {
    SimOptions options;
    std::string problem;
    ASSERT_TRUE(parse_sim_options({"--screenshot", "pc.svg", "--attributes"}, options, problem));
    ASSERT_TRUE(options.screenshot.has_value());
    EXPECT_EQ(*options.screenshot, "pc.svg");
    EXPECT_TRUE(options.attributes);
    EXPECT_FALSE(options.memory_file.has_value());
}

TEST(SimOptions, ReadsTheOptionsAndNamesWhatItCannotRead) {
    // Parsing ends at --help: the --bogus after it is not complained about, while the --attributes
    // before it still counts.
    const OptionCase cases[] = {
        {{}, true, false, false, nullptr, ""},
        {{"--attributes"}, true, false, true, nullptr, ""},
        {{"--memory", "pc.img"}, true, false, false, "pc.img", ""},
        {{"--attributes", "--memory", "pc.img"}, true, false, true, "pc.img", ""},
        // The word after --memory is always its file, whatever it looks like.
        {{"--memory", "--attributes"}, true, false, false, "--attributes", ""},
        {{"--attributes", "--help", "--bogus"}, true, true, true, nullptr, ""},
        {{"--bogus"}, false, false, false, nullptr, "unknown option '--bogus'"},
        {{"--memory=pc.img"}, false, false, false, nullptr, "unknown option '--memory=pc.img'"},
        {{"-h"}, false, false, false, nullptr, "unknown option '-h'"},
        {{"--attributes", "--memory"}, false, false, false, nullptr, "--memory needs a file name"},
        {{"--memory", "a", "--memory", "b"}, false, false, false, nullptr, "more than once"},
        {{"TARNWICK.COM"}, false, false, false, nullptr, "unexpected argument 'TARNWICK.COM'"},
        {{"--screenshot"}, false, false, false, nullptr, "--screenshot needs a file name"},
        {{"--screenshot", "a.svg", "--screenshot", "b.svg"},
         false,
         false,
         false,
         nullptr,
         "--screenshot given more than once"},
    };
    for (const OptionCase& c : cases) {
        // The cases have no names, so the joined words identify a failing one.
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        SimOptions options;
        std::string problem;
        ASSERT_EQ(parse_sim_options(c.args, options, problem), c.accepted) << problem;
        if (!c.accepted) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // The complaint has to fit on one line.
            EXPECT_EQ(problem.find('\n'), std::string::npos);
            // What a refused line leaves in the options is not checked.
            continue;
        }
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.attributes, c.attributes);
        if (c.memory_file) {
            ASSERT_TRUE(options.memory_file.has_value());
            EXPECT_EQ(*options.memory_file, c.memory_file);
        } else {
            EXPECT_FALSE(options.memory_file.has_value());
        }
    }
}

}  // namespace
}  // namespace kormix
