#include "run/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "run/program_version.h"
#include "settings/setting_keys.h"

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
        {I, {"--backup", "D.COM"}, "D.COM", A, false, false, false, true, nullptr},
        // A driver named as a backup is worked on like any other without --backup.
        {I, {"OLD.BAK"}, "OLD.BAK", A, false, false, false, false, nullptr},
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
        {I, {"a", "-"}, "unexpected second operand '-'"},  // a lone dash is no option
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
        // A disk image: the partition needs one, --find runs nothing else.
        {I, {"--partition", "1", "A.COM"}, "--partition needs --image or --find"},
        {I, {"--image", "d.img", "--partition", "0"}, "1 to 4 for a primary one and 5 on"},
        {S, {"--image", "d.img", "--partition", "C"}, "for a logical one, not 'C'"},
        {I, {"--image", "", "A.COM"}, "--image names no disk image"},
        {I,
         {"--find", "d.img", "A.COM"},
         "--find lists the drivers inside an image and runs "
         "nothing, so a DRIVER operand does not go with it"},
        {S, {"--find", "d.img", "--show"}, "so --show does not go with it"},
        {I, {"--find", "d.img", "--image", "d.img"}, "so --image does not go with it"},
        // Misspellings get the nearest names, and the list of keys is named.
        {I, {"--sett", "x"}, "unknown option '--sett'; did you mean --set?"},
        {I, {"--se", "x"}, "unknown option '--se'; did you mean --set?"},  // the shortest offered
        {I, {"--dryrun"}, "unknown option '--dryrun'; did you mean --dry-run?"},
        {I, {"--colour=never"}, "unknown option '--colour=never'; did you mean --color?"},
        {S, {"--screnshot", "a.svg"}, "did you mean --screenshot?"},
        {I,
         {"--set", "screen.boarder=1"},
         "--set screen.boarder: no such setting (did you mean "
         "screen.border?); every key is listed by --list-keys"},
        {I, {"--set", "drawing.300=1"}, "did you mean drawing.30, drawing.100 or drawing.200?"},
        // Eleven names one slip away: the first three are named.
        {I, {"--set", "drawing.2x=1"}, "(did you mean drawing.2, drawing.20 or drawing.21?)"},
        // Two neighbours swapped are one slip; two letters changed in two are none.
        {I, {"--set", "vetcor=1"}, "--set vetcor: no such setting (did you mean vector?); every"},
        {I, {"--set", "zq=1"}, "--set zq: no such setting; every key is listed by --list-keys"},
        {I,
         {"--set", "SCREEN.BORDER=1"},
         "--set SCREEN.BORDER: no such setting (did you mean screen.border?); every key is "
         "listed by --list-keys"},
        {I,
         {"--set", "palette=1"},
         "no such setting (palette is a section, whose keys are palette.0, palette.1, palette.2 "
         "and more); every key is listed by --list-keys"},
        {I, {"--set", "signature=4032"}, "--set signature: a fact of the driver, shown by --show"},
        {I, {"--set", "kind=older"}, "--set kind: a fact of the driver"},
        // A --set without '=' is named as such whatever follows it.
        {I,
         {"--set", "screen.border", "4", "B.COM"},
         "--set screen.border: the key and its value are one word, screen.border=VALUE"},
        {I, {"--set", "vector=7A", "--set", "vector"}, "--set vector: the key and its value are"},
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
        // One sentence: no second one starts inside it.
        EXPECT_FALSE(std::regex_search(refusal, std::regex("[.?!]\\)? [A-Z]"))) << refusal;
    }
    // Nothing is offered when nothing is close.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"},
          {"-x"},
          {"--set", "zzz=1"},
          {"-json"}}) {  // a single dash is no long option misspelt
        CommandLine line;
        std::string problem;
        ASSERT_FALSE(parse_command_line(Program::installer, args, line, problem));
        EXPECT_EQ(problem.find("did you mean"), std::string::npos) << problem;
    }
}

// --list-keys is the key table, one key a line, the facts last and marked; --help names every
// key too, the screen colours by name.
TEST(CommandLine, TheKeysAreListedFromTheKeyTable) {
    CommandLine line;
    std::string problem;
    ASSERT_TRUE(parse_command_line(Program::simulator, {"--list-keys"}, line, problem)) << problem;
    EXPECT_TRUE(line.list_keys);
    std::istringstream listed(keys_text());
    std::vector<std::string> settable;
    std::vector<std::string> facts;
    for (std::string row; std::getline(listed, row);) {
        const std::string name = row.substr(0, row.find(' '));
        (row.find(" read-only: ") != std::string::npos ? facts : settable).push_back(name);
    }
    std::vector<std::string> expected;
    for (const SettingKey& key : setting_keys()) {
        if (key.name != "signature" && key.name != "kind") {
            expected.push_back(key.name);
        }
    }
    EXPECT_EQ(settable, expected);
    EXPECT_EQ(facts, (std::vector<std::string>{"signature", "kind"}));
    const std::string usage = usage_text(Program::installer);
    for (const SettingKey& key : setting_keys()) {
        if (key.name.rfind("screen.", 0) == 0) {
            const std::string name = " " + key.name.substr(7);
            EXPECT_TRUE(usage.find(name + " ") != std::string::npos ||
                        usage.find(name + "\n") != std::string::npos)
                << key.name;
        }
    }
    for (const char* range : {"palette.0 to palette.15", "drawing.1 to drawing.255",
                              "drawing.background", "--list-keys"}) {
        EXPECT_NE(usage.find(range), std::string::npos) << range;
    }
}

// A switch given a value is refused whatever the value: CLI11 would read some values as
// off (--dry-run=no writing the driver) and refuse others in its own words.
// The first parse declares only the long options its words name, whole or before an "=", so that
// a short run need not build them all; a short option, alone or run together, wants them all.
TEST(CommandLine, AFirstParseDeclaresTheLongOptionsItsWordsName) {
    const std::vector<std::string> every = {"*"};
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> declared;  // long names, sorted; "*" for every option
    } cases[] = {
        {{"--set", "vector=7B", "D.COM"}, {"--set"}},
        {{"--set=vector=7B", "--dry-run"}, {"--dry-run", "--set"}},
        {{"--settings", "my.conf"}, {"--settings"}},
        {{"--se", "--settingsx", "--set-", "set"}, {}},
        {{"-", "D.COM"}, {}},
        {{}, {}},
        {{"--help"}, {"--help"}},
        {{"-V"}, every},
        {{"--show", "-hV"}, every},
    };
    const auto long_names = [](const std::vector<OptionName>& options) {
        std::vector<std::string> names;
        for (const OptionName& option : options) {
            if (option.name.rfind("--", 0) == 0) {
                names.push_back(option.name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> all = long_names(option_names(Program::installer));
    for (const auto& c : cases) {
        EXPECT_EQ(long_names(option_names(Program::installer, &c.words)),
                  c.declared == every ? all : c.declared)
            << joined(c.words);
    }
}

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
        {S, "--dry-run=no"},    {I, "-h=1"},        {I, "--list-keys=1"},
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

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every option each program takes is in each SYNOPSIS that shows that program, and in the
// simulator's page of the documentation.
TEST(CommandLine, TheSynopsesNameEveryOption) {
    for (const char* page_name : {"kormix-install.1", "kormix-install-sim.1"}) {
        const std::string page = file_text(std::string(KORMIX_MAN_DIR) + "/" + page_name);
        const size_t from = page.find(".SH SYNOPSIS\n");
        const size_t to = page.find(".SH DESCRIPTION\n");
        ASSERT_LT(from, to) << page_name;
        // The synopsis lines of each program, a block starting at its name.
        std::map<std::string, std::string> synopsis;
        std::istringstream lines(page.substr(from, to - from));
        std::string program;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(".B kormix-install-sim", 0) == 0) {
                program = "kormix-install-sim";
            } else if (line.rfind(".B kormix-install", 0) == 0) {
                program = "kormix-install";
            }
            synopsis[program] += line + "\n";
        }
        for (const Program p : {Program::installer, Program::simulator}) {
            if (synopsis.count(program_name(p)) == 0) {
                continue;
            }
            for (const OptionName& option : option_names(p)) {
                std::string escaped;
                for (const char c : option.name) {
                    escaped += c == '-' ? std::string("\\-") : std::string(1, c);
                }
                EXPECT_NE(synopsis[program_name(p)].find(escaped), std::string::npos)
                    << page_name << ": " << program_name(p) << " " << option.name;
            }
        }
    }
    const std::string simulator_doc = file_text(std::string(KORMIX_DOCS_DIR) + "/simulator.md");
    const std::string usage = simulator_doc.substr(0, simulator_doc.find("\n## Options"));
    for (const OptionName& option : option_names(Program::simulator)) {
        EXPECT_NE(usage.find(option.name), std::string::npos) << option.name;
    }
}

TEST(CommandLine, TheManualPagesCarryTheProgramsVersion) {
    for (const char* page_name :
         {"kormix-install.1", "kormix-install-sim.1", "kormix-make-sample.1"}) {
        std::ifstream in(std::string(KORMIX_MAN_DIR) + "/" + page_name);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        const std::string page = text.str();
        ASSERT_TRUE(std::regex_search(page, match,
                                      std::regex("\\.TH KORMIX-(INSTALL|INSTALL-SIM|MAKE-SAMPLE) 1 "
                                                 "\"[^\"]*\" \"kormix-install ([^\"]+)\"")))
            << page_name;
        EXPECT_EQ(match[2].str(), program_version()) << page_name;
    }
    EXPECT_EQ(version_text(Program::installer),
              std::string("kormix-install ") + program_version() + "\n");
}

}  // namespace
}  // namespace kormix
