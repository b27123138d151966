#include "run/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "run/program_version.h"

namespace kormix {
namespace {

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "] ";
    }
    return text;
}

TEST(CommandLine, ReadsOptionsInBothFormsAndTheOperand) {
    struct Case {
        Program program;
        std::vector<std::string> args;
        const char* driver;  // null: no operand
        ColorWhen color;
        bool show, json, dry_run, backup;
        const char* memory_file;  // null: none
    };
    const Program I = Program::installer;
    const Program S = Program::simulator;
    const ColorWhen A = ColorWhen::automatic;
    const Case cases[] = {
        {I, {}, nullptr, A, false, false, false, false, nullptr},
        {I, {"mydrv"}, "mydrv", A, false, false, false, false, nullptr},
        {I,
         {"--color=never", "../d/X"},
         "../d/X",
         ColorWhen::never,
         false,
         false,
         false,
         false,
         nullptr},
        {I, {"--color", "always"}, nullptr, ColorWhen::always, false, false, false, false, nullptr},
        {I, {"--show", "--json", "D"}, "D", A, true, true, false, false, nullptr},
        {I, {"D", "--dry-run"}, "D", A, false, false, true, false, nullptr},
        {I, {"--backup"}, nullptr, A, false, false, false, true, nullptr},
        // After "--" a word that looks like an option is the operand.
        {I, {"--", "-odd.com"}, "-odd.com", A, false, false, false, false, nullptr},
        {S, {"--memory", "pc.img", "D"}, "D", A, false, false, false, false, "pc.img"},
        {S, {"--memory=pc.img"}, nullptr, A, false, false, false, false, "pc.img"},
        // The word after --memory is always its file, whatever it looks like.
        {S, {"--memory", "--attributes"}, nullptr, A, false, false, false, false, "--attributes"},
        {S, {"--dry-run", "--memory", "pc.img"}, nullptr, A, false, false, true, false, "pc.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        CommandLine line;
        std::string problem;
        ASSERT_TRUE(parse_command_line(c.program, c.args, line, problem)) << problem;
        EXPECT_EQ(line.driver.has_value(), c.driver != nullptr);
        if (c.driver) {
            EXPECT_EQ(*line.driver, c.driver);
        }
        EXPECT_EQ(line.color, c.color);
        EXPECT_EQ(line.show, c.show);
        EXPECT_EQ(line.json, c.json);
        EXPECT_EQ(line.dry_run, c.dry_run);
        EXPECT_EQ(line.backup, c.backup);
        EXPECT_EQ(line.memory_file.has_value(), c.memory_file != nullptr);
        if (c.memory_file) {
            EXPECT_EQ(*line.memory_file, c.memory_file);
        }
    }
}

TEST(CommandLine, RefusesWhatItCannotUseNamingTheProblem) {
    struct Case {
        Program program;
        std::vector<std::string> args;
        const char* problem;
    };
    const Program I = Program::installer;
    const Program S = Program::simulator;
    const Case cases[] = {
        {I, {"--bogus"}, "unknown option '--bogus'"},
        {I, {"-x"}, "unknown option '-x'"},
        {I, {"a", "b"}, "unexpected second operand 'b'"},
        {I, {"--color"}, "--color needs a value"},
        {I, {"--color=sometimes"}, "--color takes auto, always or never, not 'sometimes'"},
        {I, {"--json"}, "--json needs --show"},
        {I, {"--show", "--dry-run"}, "--dry-run does not go with it"},
        {I, {"--show", "--backup"}, "--backup does not go with it"},
        {I, {"--dry-run", "--backup"}, "--backup does not go with it"},
        {I, {"--backup", "OLD.bak"}, "has the backup's extension .BAK"},
        {I, {"--backup", "dir/x.BaK "}, "has the backup's extension .BAK"},
        {I, {"--memory", "pc.img"}, "unknown option '--memory'"},
        {S, {"--color=never"}, "unknown option '--color=never'"},
        {S, {"--memory"}, "--memory needs a value"},
        {S, {"--memory", "a", "--memory", "b"}, "--memory given more than once"},
        {S,
         {"--screenshot", "a.svg", "--screenshot", "b.svg"},
         "--screenshot given more than once"},
        {S, {"--show", "--memory", "pc.img"}, "--show runs no dialogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        CommandLine line;
        std::string problem;
        ASSERT_FALSE(parse_command_line(c.program, c.args, line, problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        const std::string refusal = refusal_line(c.program, problem);
        EXPECT_EQ(refusal.find('\n'), refusal.size() - 1) << refusal;
        EXPECT_NE(refusal.find("--help"), std::string::npos);
    }
}

// A switch given a value is refused whatever the value: the library would read some values as
// off (--dry-run=no writing the driver) and refuse others in its own words.
TEST(CommandLine, SwitchesTakeNoValue) {
    struct Case {
        Program program;
        const char* word;
    };
    const Program I = Program::installer;
    const Program S = Program::simulator;
    const Case cases[] = {
        {I, "--dry-run=no"},    {I, "--dry-run=0"}, {I, "--dry-run=false"}, {I, "--dry-run=true"},
        {I, "--dry-run=maybe"}, {I, "--dry-run="},  {I, "--backup=off"},    {I, "--show=false"},
        {I, "--json=1"},        {I, "--help=no"},   {I, "--version=1"},     {S, "--attributes=no"},
        {S, "--dry-run=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string word = c.word;
        const std::string name = word.substr(0, word.find('='));
        CommandLine line;
        std::string problem;
        EXPECT_FALSE(parse_command_line(c.program, {"--show", word, "x.com"}, line, problem));
        EXPECT_EQ(problem, "option " + name + " takes no value, so '" + word + "' cannot be used");
    }
    // After "--" it is the operand, as any word there.
    CommandLine line;
    std::string problem;
    ASSERT_TRUE(parse_command_line(I, {"--", "--dry-run=no"}, line, problem)) << problem;
    EXPECT_FALSE(line.dry_run);
    EXPECT_EQ(line.driver, std::optional<std::string>("--dry-run=no"));
}

TEST(CommandLine, ColourFollowsTheChoiceTheTerminalAndTheEnvironment) {
    struct Case {
        ColorWhen when;
        bool terminal;
        const char* no_color;
        const char* term;
        bool colored;
    };
    const ColorWhen A = ColorWhen::automatic;
    const Case cases[] = {
        {A, true, nullptr, "xterm", true},
        {A, false, nullptr, "xterm", false},
        {A, true, "1", "xterm", false},
        {A, true, "", "xterm", true},
        {A, true, nullptr, "dumb", false},
        {A, true, nullptr, nullptr, true},
        {ColorWhen::always, false, "1", "dumb", true},
        {ColorWhen::never, true, nullptr, "xterm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.no_color ? c.no_color : "(unset)") + " " +
                     (c.term ? c.term : "(unset)") + (c.terminal ? " terminal" : " pipe"));
        EXPECT_EQ(use_color(c.when, c.terminal, c.no_color, c.term), c.colored);
    }
}

TEST(CommandLine, TheManualPagesCarryTheProgramsVersion) {
    for (const char* page_name : {"kormix-install.1", "kormix-install-sim.1"}) {
        std::ifstream in(std::string(KORMIX_MAN_DIR) + "/" + page_name);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        const std::string page = text.str();
        ASSERT_TRUE(std::regex_search(page, match,
                                      std::regex("\\.TH KORMIX-INSTALL(-SIM)? 1 \"[^\"]*\" "
                                                 "\"kormix-install ([^\"]+)\"")))
            << page_name;
        EXPECT_EQ(match[2].str(), program_version()) << page_name;
    }
    EXPECT_EQ(version_text(Program::installer),
              std::string("kormix-install ") + program_version() + "\n");
}

}  // namespace
}  // namespace kormix
