/*
 * Pins down how the two programs read their command lines, what they say when they refuse one, and
 * whether their help, key list and manual pages agree with the code. Most tests are tables: each
 * row's words go through parse_command_line into a fresh CommandLine and problem string, and the
 * outcome is compared with the row. The documentation tests take the option names, the key table
 * and the version as the truth and search the page text for them. Those pages are read from the
 * directories in KORMIX_MAN_DIR and KORMIX_DOCS_DIR, which the build must define. The tests share
 * no state, so they can run in any order.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "run/program_version.h"
#include "settings/setting_keys.h"

namespace kormix {
namespace {

// Brackets around each word show in a trace where one ends and the next begins, which matters for
// empty words.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "] ";
    }
    return text;
}

// Every option a command line holds, each told by name where it differs.
void expect_same_options(const CommandLine& got, const CommandLine& want) {
    EXPECT_EQ(got.help, want.help);
    EXPECT_EQ(got.version, want.version);
    EXPECT_EQ(got.list_keys, want.list_keys);
    EXPECT_EQ(got.run.driver, want.run.driver);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.show, want.show);
    EXPECT_EQ(got.json, want.json);
    EXPECT_EQ(got.run.dry_run, want.run.dry_run);
    EXPECT_EQ(got.run.backup, want.run.backup);
    EXPECT_EQ(got.run.wait.wait, want.run.wait.wait);
    EXPECT_EQ(got.run.wait.seconds, want.run.wait.seconds);
    EXPECT_EQ(got.strict, want.strict);
    EXPECT_EQ(got.settings, want.settings);
    EXPECT_EQ(got.settings_file, want.settings_file);
    EXPECT_EQ(got.memory_file, want.memory_file);
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.screenshot, want.screenshot);
}

// A row gives only the changes it expects. They are applied to a default CommandLine and the
// result is compared field by field, so an option that alters a listed field it should leave alone
// fails the row as well.
TEST(CommandLine, ReadsOptionsInBothFormsAndTheOperand) {
    // Each line's words, and what they set of a command line that has none.
    struct Case {
        Program program;
        std::vector<std::string> args;
        // Applied to the expected command line, never to the parsed one.
        std::function<void(CommandLine&)> sets;
    };
    const Program I = Program::installer;
    const Program S = Program::simulator;
    const Case cases[] = {
        {I, {}, [](CommandLine&) {}},
        {I, {"mydrv"}, [](CommandLine& c) { c.run.driver = "mydrv"; }},
        {I,
         {"--color=never", "../d/X"},
         [](CommandLine& c) {
             // The operand is kept as written, with its directory part and its case.
             c.run.driver = "../d/X";
             c.color = ColorWhen::never;
         }},
        {I, {"--color", "always"}, [](CommandLine& c) { c.color = ColorWhen::always; }},
        {I,
         {"--show", "--json", "D"},
         [](CommandLine& c) {
             c.run.driver = "D";
             // Both are expected together, since --json without --show is refused, as a row of the
             // refusal table has it.
             c.show = c.json = true;
         }},
        {I,
         {"D", "--dry-run"},
         [](CommandLine& c) {
             c.run.driver = "D";
             // Here the option follows the operand, while the row before has it in front: the
             // order of the two makes no difference.
             c.run.dry_run = true;
         }},
        {I, {"--backup"}, [](CommandLine& c) { c.run.backup = true; }},
        {I,
         {"--backup", "D.COM"},
         [](CommandLine& c) {
             c.run.driver = "D.COM";
             c.run.backup = true;
         }},
        // A driver named as a backup is worked on like any other without --backup.
        {I, {"OLD.BAK"}, [](CommandLine& c) { c.run.driver = "OLD.BAK"; }},
        // After "--" a word that looks like an option is the operand.
        {I, {"--", "-odd.com"}, [](CommandLine& c) { c.run.driver = "-odd.com"; }},
        {S,
         {"--memory", "pc.img", "D"},
         [](CommandLine& c) {
             c.run.driver = "D";
             c.memory_file = "pc.img";
         }},
        {S, {"--memory=pc.img"}, [](CommandLine& c) { c.memory_file = "pc.img"; }},
        // The word after --memory is always its file, whatever it looks like.
        {S, {"--memory", "--attributes"}, [](CommandLine& c) { c.memory_file = "--attributes"; }},
        {S,
         {"--dry-run", "--memory", "pc.img"},
         [](CommandLine& c) {
             // A dry run still accepts a memory file, whereas --show with --memory is refused
             // because it runs no dialogue.
             c.run.dry_run = true;
             c.memory_file = "pc.img";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        CommandLine line;
        std::string problem;
        // A refused row ends the test here and prints the reason, for the fields of a refused line
        // would say nothing useful.
        ASSERT_TRUE(parse_command_line(c.program, c.args, line, problem)) << problem;
        CommandLine expected;
        c.sets(expected);
        expect_same_options(line, expected);
    }
}

// "--opt=" gives the option an empty value, which none takes: it never takes the next word.
TEST(CommandLine, AnEmptyValueAfterTheEqualsSignIsRefusedForEveryOptionThatTakesOne) {
    int options = 0;
    for (const Program program : {Program::installer, Program::simulator}) {
        for (const OptionName& option : option_names(program)) {
            // Searching backwards from position 0 can match only at the start, so rfind tells
            // whether the name begins with "--". Switches and short names are passed over.
            if (!option.takes_value || option.name.rfind("--", 0) != 0) {
                continue;
            }
            // Counted so that the test cannot pass by finding no option to try.
            ++options;
            SCOPED_TRACE(option.name);
            CommandLine line;
            std::string problem;
            // X.COM is there as bait: a parser that took the next word for the missing value would
            // accept it or complain of something else, and the exact text expected below would not
            // match.
            EXPECT_FALSE(parse_command_line(program, {option.name + "=", "X.COM"}, line, problem));
            EXPECT_EQ(problem, "option " + option.name + " needs a value");
            CommandLine every;
            // The parse with every option declared must refuse the line too. Only its verdict is
            // checked here, not its wording.
            EXPECT_FALSE(parse_command_line_with_every_option(program, {option.name + "=", "X.COM"},
                                                              every, problem));
        }
    }
    EXPECT_GE(options, 6);  // --color, --set, --settings; --set, --settings, --memory, --screenshot
}

// The installer's --gdb names the stub in either form, with every mode of the dialogue.
TEST(CommandLine, TakesTheStubOfARunningPcInEveryModeOfTheDialogue) {
    // The address appears both as a word of its own and after "=", beside a bare operand, a dry
    // run, a --set and a settings file.
    const std::vector<std::vector<std::string>> lines = {
        {"--gdb", "unix:/tmp/pc.sock", "D.COM"},
        {"--gdb=tcp::1234", "--dry-run"},
        {"--set", "vector=61", "--gdb", "tcp:127.0.0.1:1234"},
        {"--settings", "my.conf", "--gdb", "unix:pc.sock"},
    };
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(joined(args));
        CommandLine line;
        std::string problem;
        ASSERT_TRUE(parse_command_line(Program::installer, args, line, problem)) << problem;
        // Must hold before the optional is dereferenced below.
        ASSERT_TRUE(line.gdb.has_value());
        // The stub keeps its address as typed. For two words the text equals one of them. For
        // "--gdb=tcp::1234" it is "tcp::1234", which is no word of the line, so the option and "="
        // are put in front before comparing with the first word.
        const bool as_given = std::find(args.begin(), args.end(), line.gdb->text) != args.end() ||
                              args[0] == "--gdb=" + line.gdb->text;
        EXPECT_TRUE(as_given) << line.gdb->text;
    }
}

// --wait takes its seconds after '=' alone: the word after it stays the operand.
TEST(CommandLine, WaitsForEverOrAtMostTheSecondsAfterItsEqualsSign) {
    struct Case {
        std::vector<std::string> args;
        // No value stands for a wait without a limit, or for no wait at all; run.wait.wait tells
        // the two apart. Zero is a value of its own: --wait=0 gives 0.0, not an empty optional.
        std::optional<double> seconds;
        std::optional<std::string> driver;
    };
    const Case cases[] = {
        {{"--wait", "D.COM"}, std::nullopt, "D.COM"},
        {{"--wait=2.5", "D.COM"}, 2.5, "D.COM"},
        {{"--set", "vector=61", "--wait=0"}, 0.0, std::nullopt},
        {{"--", "--wait=3"}, std::nullopt, "--wait=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        for (const Program program : {Program::installer, Program::simulator}) {
            CommandLine line;
            std::string problem;
            ASSERT_TRUE(parse_command_line(program, c.args, line, problem)) << problem;
            // The row that starts with "--" is the one that must not switch waiting on, because
            // there "--wait=3" is the operand.
            EXPECT_EQ(line.run.wait.wait, c.args[0] != "--");
            EXPECT_EQ(line.run.wait.seconds, c.seconds);
            EXPECT_EQ(line.run.driver, c.driver);
        }
    }
}

TEST(CommandLine, RefusesWhatItCannotUseNamingTheProblem) {
    struct Case {
        Program program;
        std::vector<std::string> args;
        // A piece of the expected message, not the whole of it, so a row can name just the part
        // that matters to it.
        const char* problem;
    };
    const Program I = Program::installer;
    const Program S = Program::simulator;
    // Several rows give one program an option that only the other knows: --memory for the
    // installer, --color and --gdb for the simulator. The suggestions follow single slips. For
    // drawing.300, dropping a 0 gives drawing.30, and changing the 3 gives drawing.100 or
    // drawing.200. Other rows pair options that are each fine alone, so the message must name the
    // one that does not fit.
    const Case cases[] = {
        {I, {"--bogus"}, "unknown option '--bogus'"},
        {I, {"-x"}, "unknown option '-x'"},
        {I, {"a", "b"}, "unexpected second operand 'b'"},
        {I, {"a", "-"}, "unexpected second operand '-'"},  // a lone dash is no option
        {I, {"a", "--", "--backup"}, "unexpected second operand '--backup'"},
        {S, {"--", "a", "--memory"}, "unexpected second operand '--memory'"},
        {I, {"--color"}, "--color needs a value"},
        {I, {"--color=sometimes"}, "--color takes auto, always or never, not 'sometimes'"},
        {I, {"--json"}, "--json needs --show"},
        {I, {"--show", "--dry-run"}, "--dry-run does not go with it"},
        {I, {"--show", "--backup"}, "--backup does not go with it"},
        {I, {"--dry-run", "--backup"}, "--backup does not go with it"},
        {I, {"--wait=", "D.COM"}, "option --wait needs a value"},
        {I, {"--wait=soon"}, "--wait=SECONDS takes a number of seconds, not 'soon'"},
        {I, {"--wait=1.2.3"}, "takes a number of seconds, not '1.2.3'"},
        {I, {"--show", "--wait"}, "--show takes no lock, so --wait does not go with it"},
        {S, {"--dry-run", "--wait=3"}, "--dry-run takes no lock, so --wait does not go with it"},
        {I, {"--backup", "OLD.bak"}, "has the backup's extension .BAK"},
        {I, {"--backup", "dir/x.BaK"}, "has the backup's extension .BAK"},
        {I, {"--memory", "pc.img"}, "unknown option '--memory'"},
        {S, {"--color=never"}, "unknown option '--color=never'"},
        {S, {"--memory"}, "--memory needs a value"},
        {S, {"--memory", "a", "--memory", "b"}, "--memory given more than once"},
        {S,
         {"--screenshot", "a.svg", "--screenshot", "b.svg"},
         "--screenshot given more than once"},
        {S, {"--show", "--memory", "pc.img"}, "--show runs no dialogue"},
        {I, {"--gdb"}, "--gdb needs a value"},
        {I, {"--gdb", "tcp::1", "--gdb", "tcp::2"}, "--gdb given more than once"},
        {I, {"--gdb", "tcp::0"}, "--gdb 'tcp::0': the port is a number from 1 to 65535"},
        {I, {"--gdb=1234"}, "--gdb '1234': not the address of a stub, which is tcp:HOST:PORT"},
        {I, {"--show", "--gdb", "tcp::1234"}, "--show runs no dialogue, so --gdb does not go"},
        {S, {"--gdb", "tcp::1234"}, "unknown option '--gdb'"},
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
        // Fresh for each row, so a message left by the row before cannot satisfy this one.
        CommandLine line;
        std::string problem;
        ASSERT_FALSE(parse_command_line(c.program, c.args, line, problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        const std::string refusal = refusal_line(c.program, problem);
        // The first newline must also be the last character, which makes the refusal exactly one
        // line. An empty refusal would slip through, as both sides become the largest size_t, but
        // the search for --help that follows fails on it.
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
        // These lines must still be refused. Without that, the absence of a suggestion would mean
        // nothing.
        ASSERT_FALSE(parse_command_line(Program::installer, args, line, problem));
        EXPECT_EQ(problem.find("did you mean"), std::string::npos) << problem;
    }
}

// --list-keys is the key table, a key at the start of a line, the facts last and marked; --help
// names every key too, the screen colours by name, the numbered runs as ranges, and the facts.
TEST(CommandLine, TheKeysAreListedFromTheKeyTable) {
    CommandLine line;
    std::string problem;
    // Parsing only records the request in list_keys; the text itself comes from keys_text below.
    ASSERT_TRUE(parse_command_line(Program::simulator, {"--list-keys"}, line, problem)) << problem;
    EXPECT_TRUE(line.list_keys);
    std::istringstream listed(keys_text());
    std::vector<std::string> settable;
    std::vector<std::string> facts;
    for (std::string row; std::getline(listed, row);) {
        // A row that starts with a blank continues the entry above it. A blank row would count as
        // a key with an empty name and so fail the comparison with the table.
        if (row[0] != ' ') {
            // The name runs to the first blank, or over the whole row where there is none.
            const std::string name = row.substr(0, row.find(' '));
            (row.find(" read-only: ") != std::string::npos ? facts : settable).push_back(name);
        }
    }
    std::vector<std::string> expected_settable;
    std::vector<std::string> expected_facts;
    // Settable keys and facts are split in the same way on both sides, each in the order met, so a
    // key that is missing, extra, moved within its group or wrongly marked shows up.
    for (const SettingKey& key : setting_keys()) {
        (key.read_only() ? expected_facts : expected_settable).emplace_back(key.name());
    }
    EXPECT_EQ(settable, expected_settable);
    EXPECT_EQ(facts, expected_facts);
    // The sentence built further down starts from facts[0], so an empty list has to stop the test
    // here.
    ASSERT_FALSE(facts.empty());
    // The words of the usage, whatever lines they were filled into.
    std::string usage;
    // Reading word by word and joining with single blanks undoes the line breaks and indents, so a
    // phrase split over two lines of the help is still found.
    std::istringstream words(usage_text(Program::installer));
    for (std::string word; words >> word;) {
        usage += word + " ";
    }
    for (const SettingKey& key : setting_keys()) {
        if (key.name().rfind("screen.", 0) == 0) {
            // The 7 is the length of "screen.". The blanks on both sides demand the bare name as a
            // whole word: a part of a longer word, or a name with a comma after it, does not
            // count.
            EXPECT_NE(usage.find(" " + std::string(key.name().substr(7)) + " "), std::string::npos)
                << key.name();
        }
    }
    for (const char* range : {"palette.0 to palette.15", "drawing.1 to drawing.255",
                              "drawing.background", "--list-keys"}) {
        EXPECT_NE(usage.find(range), std::string::npos) << range;
    }
    std::string named_facts = facts[0];
    // Joins the facts as a sentence would: A, B and C become "A, B and C", two become "A and B",
    // and one stays alone. The help must therefore name them in the order of the key list.
    for (size_t i = 1; i < facts.size(); ++i) {
        named_facts += (i + 1 == facts.size() ? " and " : ", ") + facts[i];
    }
    EXPECT_NE(usage.find(named_facts + " are shown by --show, never set."), std::string::npos)
        << usage;
}

// A switch given a value is refused whatever the value: CLI11 would read some values as
// off (--dry-run=no writing the driver) and refuse others in its own words.
// The first parse declares only the long options its words name, whole or before an "=", so that
// a short run need not build them all; a short option, alone or run together, wants them all.
TEST(CommandLine, AFirstParseDeclaresTheLongOptionsItsWordsName) {
    // A marker, not an option name: a row holding it is compared with the full list of long names.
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
    // Keeps the long names and sorts them, so the order in which options are declared has no
    // bearing on the comparison.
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
    // Without a list of words, option_names gives the options in full, which is what the rows with
    // a short option must come to.
    const std::vector<std::string> all = long_names(option_names(Program::installer));
    // A word has to match a long name exactly, up to its end or its "=". So "--se", "--settingsx"
    // and "--set-" declare nothing although they resemble --set and --settings, and neither does
    // "set" without its dashes. A lone "-" is not taken for a short option.
    for (const auto& c : cases) {
        EXPECT_EQ(long_names(option_names(Program::installer, &c.words)),
                  c.declared == every ? all : c.declared)
            << joined(c.words);
    }
}

// The word under test stands between --show and an operand. The text must match in full, so the
// value has to be objected to before the combination is: "--show --dry-run=no" is refused for its
// "=no", not because --dry-run does not go with --show.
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
        // The name ends at the first "=", whether the option is long or short: "-h=1" gives "-h".
        // For "--dry-run=" the value is empty, and it is still refused as a value.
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
    // Both halves matter: the switch stays off, and the whole word, with its "=no", becomes the
    // driver.
    EXPECT_FALSE(line.run.dry_run);
    EXPECT_EQ(line.run.driver, std::optional<std::string>("--dry-run=no"));
}

// An explicit always or never wins over everything else. Automatic gives colour only on a
// terminal, and not there either if no_color holds text or term is "dumb". An empty no_color
// counts as unset, and a missing term does not prevent colour.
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
        // A null pointer must not reach std::string, so it is shown as "(unset)". That also keeps
        // it apart in the trace from a variable that is set but empty.
        SCOPED_TRACE(std::string(c.no_color ? c.no_color : "(unset)") + " " +
                     (c.term ? c.term : "(unset)") + (c.terminal ? " terminal" : " pipe"));
        EXPECT_EQ(use_color(c.when, c.terminal, c.no_color, c.term), c.colored);
    }
}

// A file that cannot be opened gives an empty string and no error. The callers notice because the
// headings, options or keys they look for are then not found.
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
        // If the SYNOPSIS heading is missing, the left side is npos, which is less than nothing,
        // and the test stops before substr is called with it.
        ASSERT_LT(from, to) << page_name;
        // The synopsis lines of each program, a block starting at its name.
        std::map<std::string, std::string> synopsis;
        std::istringstream lines(page.substr(from, to - from));
        std::string program;
        for (std::string line; std::getline(lines, line);) {
            // The longer name is tested first, because a line for kormix-install-sim also begins
            // with ".B kormix-install" and would otherwise be filed under the installer.
            if (line.rfind(".B kormix-install-sim", 0) == 0) {
                program = "kormix-install-sim";
            } else if (line.rfind(".B kormix-install", 0) == 0) {
                program = "kormix-install";
            }
            // Lines without a program name belong to the program named last; those ahead of the
            // first name are filed under the empty string and never looked up.
            synopsis[program] += line + "\n";
        }
        for (const Program p : {Program::installer, Program::simulator}) {
            // A page need not show both programs. Skipping also keeps the lookup below from adding
            // an empty block for the one it leaves out.
            if (synopsis.count(program_name(p)) == 0) {
                continue;
            }
            for (const OptionName& option : option_names(p)) {
                std::string escaped;
                for (const char c : option.name) {
                    // The page is searched as roff source, where a hyphen is written with a
                    // backslash: "--dry-run" is looked for as "\-\-dry\-run".
                    escaped += c == '-' ? std::string("\\-") : std::string(1, c);
                }
                EXPECT_NE(synopsis[program_name(p)].find(escaped), std::string::npos)
                    << page_name << ": " << program_name(p) << " " << option.name;
            }
        }
    }
    const std::string simulator_doc = file_text(std::string(KORMIX_DOCS_DIR) + "/simulator.md");
    // Only the text ahead of the Options section counts, so an option described there but absent
    // from the usage fails. If the heading is not found, the whole document is searched.
    const std::string usage = simulator_doc.substr(0, simulator_doc.find("\n## Options"));
    for (const OptionName& option : option_names(Program::simulator)) {
        EXPECT_NE(usage.find(option.name), std::string::npos) << option.name;
    }
}

// The roff of a manual line as it reads: "\-" a hyphen, the words of .B and .BI run together.
std::string man_words(const std::string& line) {
    // Drops the macro and the blank after it, so ".BI screen. NAME" leaves "screen. NAME", which
    // the next line closes up to "screen.NAME". A line without a blank is kept whole, because npos
    // + 1 wraps to 0.
    std::string text = line.substr(line.find(' ') + 1);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // Erasing the backslash leaves the hyphen at the same position. The search goes on from there
    // and cannot match it again.
    for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
        text.erase(at, 1);
    }
    return text;
}

// True for "15", false for "background" and for an empty suffix, which has no digit to show.
bool is_numbered(std::string_view suffix) {
    return !suffix.empty() && suffix.find_first_not_of("0123456789") == std::string_view::npos;
}

// The manual's SETTINGS list the keys as the key table has them, in its order: a key of its own by
// its name, a section's run of keys as SECTION.WORD (the screen colours named in the table's
// order); and each fact is named where the manual tells what --list-keys and the JSON show.
TEST(CommandLine, TheManualListsTheKeysOfTheKeyTable) {
    const std::string page = file_text(std::string(KORMIX_MAN_DIR) + "/kormix-install.1");
    const size_t from = page.find(".SH SETTINGS\n");
    const size_t json = page.find(".SS JSON\n", from);
    const size_t to = page.find("\n.SH ", json);
    ASSERT_LT(from, json);
    ASSERT_LT(json, to);
    std::vector<std::string> items;
    std::map<std::string, std::string> bodies;  // each item's text, to its next item
    std::istringstream lines(page.substr(from, json - from));
    // The line before is carried along in last, because a .B or .BI line opens an item only
    // straight after .TP. Elsewhere the same macros are ordinary text and go into the body of the
    // current item. Text ahead of the first item is dropped.
    for (std::string line, last; std::getline(lines, line); last = line) {
        if (last == ".TP" && (line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0)) {
            items.push_back(man_words(line));
        } else if (!items.empty()) {
            bodies[items.back()] += line + "\n";
        }
    }
    // A section's run: by its keys' word where there is more than one key to it.
    std::vector<std::string> expected;
    std::vector<std::string> screen_names;
    const SettingKeys& keys = setting_keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const SettingKey& key = keys[i];
        if (key.read_only()) {
            EXPECT_NE(page.find("\n.B " + std::string(key.name()) + "\n"), std::string::npos)
                << key.name();
            // The search starts at the JSON heading, so a mention earlier in the page is not
            // enough. The newlines on both sides ask for a line holding nothing but the bold name.
            EXPECT_NE(page.find("\n.B " + std::string(key.name()) + "\n", json), std::string::npos)
                << key.name() << " among the JSON's facts";
            // Facts cannot be set, so they never join the list that the SETTINGS items are matched
            // with.
            continue;
        }
        if (key.section() == nullptr) {
            expected.emplace_back(key.name());
            continue;
        }
        const std::string_view section(key.section());
        // Cuts off the section and its dot: drawing.3 in section drawing leaves "3". Every key
        // that has a section must therefore begin with that section's name.
        const std::string_view suffix = key.name().substr(section.size() + 1);
        // Neighbours belong to one run if they share the section and their suffixes are both
        // numbers or both words. In one section, "background" and "1" are not alike, so a named
        // key beside numbered ones keeps an entry of its own.
        const auto alike = [&](const SettingKey& other) {
            return other.section() != nullptr && other.section() == section &&
                   is_numbered(other.name().substr(section.size() + 1)) == is_numbered(suffix);
        };
        // The bounds are tested before the neighbours are read, as the first key has none before
        // it and the last none after it.
        const bool alone =
            !(i > 0 && alike(keys[i - 1])) && !(i + 1 < keys.size() && alike(keys[i + 1]));
        if (alone) {
            expected.emplace_back(key.name());
        } else if (!(i > 0 && alike(keys[i - 1]))) {
            // Only the first key of a run gets here. For palette.0, palette.1 and so on, palette.0
            // adds "palette.*" and the others find an alike key before them and add nothing. A run
            // must be unbroken in the table, for a gap would start a second entry.
            expected.push_back(std::string(section) + ".*");
        }
        // Collected whether or not the key is part of a run, and in table order, for the check of
        // the written list at the end.
        if (section == "screen") {
            screen_names.emplace_back(suffix);
        }
    }
    // Equal lengths are required before the loop uses one index for both lists. The section's text
    // is printed to show which item is missing or extra.
    ASSERT_EQ(items.size(), expected.size()) << page.substr(from, json - from);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& want = expected[i];
        if (want.back() == '*') {
            // Takes off the star but keeps the dot, so for "screen.*" the item must begin with
            // "screen." and go on with a word in capitals, such as the NAME in "screen.NAME".
            const std::string prefix = want.substr(0, want.size() - 1);
            EXPECT_EQ(items[i].substr(0, prefix.size()), prefix) << items[i];
            const std::string word = items[i].substr(prefix.size());
            EXPECT_TRUE(!word.empty() &&
                        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
                << items[i] << ": a word that stands for the keys";
        } else {
            EXPECT_EQ(items[i], want);
        }
    }
    // Puts the screen names in one comma-separated list, with hyphens escaped as in the page
    // source, since the body searched below is still raw roff.
    std::string names_listed;
    for (const std::string& name : screen_names) {
        std::string escaped;
        for (const char c : name) {
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        names_listed += (names_listed.empty() ? "" : ", ") + escaped;
    }
    // If no item has this name, the lookup gives an empty body and the check below fails.
    std::string body = bodies["screen.NAME"];
    // The list may be spread over several lines of the page, so newlines are turned into the
    // blanks that follow its commas.
    std::replace(body.begin(), body.end(), '\n', ' ');
    // The full stop must come straight after the last name, so a list in the page that goes on
    // past the table's last screen colour does not match.
    EXPECT_NE(body.find(names_listed + "."), std::string::npos) << body;
}

TEST(CommandLine, TheManualPagesCarryTheProgramsVersion) {
    for (const char* page_name :
         {"kormix-install.1", "kormix-install-sim.1", "kormix-make-sample.1"}) {
        std::ifstream in(std::string(KORMIX_MAN_DIR) + "/" + page_name);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        // Held in a named string because the match keeps iterators into it; a temporary would be
        // gone before match[2] is read.
        const std::string page = text.str();
        ASSERT_TRUE(std::regex_search(page, match,
                                      std::regex("\\.TH KORMIX-(INSTALL|INSTALL-SIM|MAKE-SAMPLE) 1 "
                                                 "\"[^\"]*\" \"kormix-install ([^\"]+)\"")))
            << page_name;
        // The second group is what follows "kormix-install " in the title line. The first group is
        // the page's own name, and the quoted field between them may hold anything. A page that
        // cannot be read is empty and has already stopped at the ASSERT.
        EXPECT_EQ(match[2].str(), program_version()) << page_name;
    }
    // The program's own version line is compared in full, down to the single newline that ends it.
    EXPECT_EQ(version_text(Program::installer),
              std::string("kormix-install ") + program_version() + "\n");
}

}  // namespace
}  // namespace kormix
