// The shell completions as built, driven by the shells themselves, against the programs' own
// option and key tables: bash through its completion variables, fish through `complete -C`, and
// zsh with its completion system's two calls stood in for, so that the script's own lists show.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "settings/setting_keys.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"

namespace kormix {
namespace {

using testing::ChildProcess;
using testing::PseudoTerminal;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

const std::string completions = KORMIX_COMPLETIONS_DIR;

// Splits output into one entry per line. A final newline adds no empty entry, and empty output
// gives an empty list, which is how "nothing offered" is compared.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Without a tab, find returns npos and substr keeps the whole line.
        lines.push_back(line.substr(0, line.find('\t')));  // fish adds a description
    }
    return lines;
}

// Takes its argument by value, so the caller's list keeps its order. Used where the order of the
// offers is not part of what is checked.
std::vector<std::string> sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

// Makes one single-quoted shell word. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// Every key --set takes, each as KEY=, in the dialogue's order.
std::vector<std::string> key_offers(const std::string& prefix = "") {
    std::vector<std::string> offers;
    for (const SettingKey& key : setting_keys()) {
        if (!is_read_only_key(key.name()) && key.name().rfind(prefix, 0) == 0) {
            offers.push_back(std::string(key.name()) + "=");
        }
    }
    return offers;
}

// Keeps the order of the program's option table, which the bash checks compare without sorting.
std::vector<std::string> option_offers(Program program, const std::string& prefix) {
    std::vector<std::string> offers;
    for (const OptionName& option : option_names(program)) {
        if (option.name.rfind(prefix, 0) == 0) {
            offers.push_back(option.name);
        }
    }
    return offers;
}

// A folder with drivers in three letter cases, a file that is no driver and a folder.
struct Folder {
    // The folder member is already constructed when this body runs, so its paths can be used here.
    Folder() {
        for (const char* name : {"A.COM", "b.com", "c.CoM", "notes.txt"}) {
            write_file(folder.file(name), {0});
        }
        std::filesystem::create_directory(folder.file("sub"));
    }
    TempFolder folder;
};

// What bash offers for the command line `words`, the last being the word completed, through the
// function the script registers for the program with `complete`; words are given as bash splits
// them, "=" on its own.
std::vector<std::string> bash_offers(const std::vector<std::string>& words,
                                     const std::string& folder) {
    const std::string program = words.front();
    // The output of complete -p has the form "complete ... -F name program". The first expansion
    // drops everything up to "-F ", the second everything from the next space, leaving the
    // function name. Exit status 3 tells an unregistered program from a failing function.
    std::string script = "source " + quoted(completions + "/bash/" + program) +
                         "\nregistered=$(complete -p " + program +
                         ") || exit 3\nfunction=${registered##*-F }\nfunction=${function%% *}\n"
                         "COMP_WORDS=(";
    for (const std::string& word : words) {
        script += quoted(word) + " ";
    }
    // COMP_CWORD is the index of the last word, 2 for {name, "--set", ""}. The function gets the
    // command, the current word and the previous one, as bash itself passes them. The guard before
    // printf matters because printf without arguments would still print an empty line, and exit 0
    // hides the guard's own failure status when there are no offers.
    script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n\"$function\" " +
              quoted(program) +
              " \"${COMP_WORDS[COMP_CWORD]}\" "
              "\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
              "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\"\nexit 0\n";
    const auto run = run_program("/bin/bash", {"--norc", "-c", script}, folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    // A completion that writes to stderr would spoil the user's prompt, so even a successful run
    // must be silent.
    EXPECT_EQ(run.err, "");
    return lines_of(run.out);
}

TEST(Completions, BashOffersTheOptionsTheKeysTheColoursAndTheDrivers) {
    const Folder f;
    const std::string& in = f.folder.path();
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::string name = program_name(program);
        SCOPED_TRACE(name);
        EXPECT_EQ(bash_offers({name, "--set", ""}, in), key_offers());
        EXPECT_EQ(bash_offers({name, "--set", "screen.bo"}, in), key_offers("screen.bo"));
        // Bash splits --set=pal at the equals sign into three words, so the joined form needs its
        // own check beside the spaced one.
        EXPECT_EQ(bash_offers({name, "--set", "=", "pal"}, in), key_offers("pal"));
        // Two empty lists would compare equal above; the count proves that the prefix does match
        // keys.
        EXPECT_EQ(key_offers("pal").size(), 16u);
        EXPECT_EQ(bash_offers({name, "--show", "-"}, in), option_offers(program, "-"));
        EXPECT_EQ(bash_offers({name, "--d"}, in), option_offers(program, "--d"));
        // A value after KEY= is the user's own; after it, a driver again.
        EXPECT_EQ(bash_offers({name, "--set", "screen.border", "="}, in),
                  std::vector<std::string>{});
        // The text file is left out, while the folder stays so that the user can go down into it.
        EXPECT_EQ(sorted(bash_offers({name, "--set", "screen.border", "=", "4", ""}, in)),
                  (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "sub"}));
        EXPECT_EQ(sorted(bash_offers({name, ""}, in)),
                  (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "sub"}));
        EXPECT_EQ(bash_offers({name, "b"}, in), std::vector<std::string>{"b.com"});
    }
    // Each colour offered is one the parser takes; a file option takes any file.
    const std::vector<std::string> colours = bash_offers({"kormix-install", "--color", ""}, in);
    // Compared unsorted, so the order of the offers counts too.
    EXPECT_EQ(colours, (std::vector<std::string>{"auto", "always", "never"}));
    for (const std::string& colour : colours) {
        CommandLine line;
        std::string problem;
        EXPECT_TRUE(parse_command_line(Program::installer, {"--color=" + colour}, line, problem))
            << problem;
    }
    EXPECT_EQ(bash_offers({"kormix-install", "--color", "=", "ne"}, in),
              std::vector<std::string>{"never"});
    // Here notes.txt appears as well, unlike in the driver lists.
    EXPECT_EQ(sorted(bash_offers({"kormix-install-sim", "--memory", ""}, in)),
              (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "notes.txt", "sub"}));
}

// Each option offered is one the parser takes, and the other way round.
TEST(Completions, TheOptionsOfferedAreThoseTheProgramsTake) {
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::vector<OptionName> options = option_names(program);
        // An empty table would let the loop below pass without checking anything, so one option
        // known to exist is required first.
        EXPECT_NE(std::find_if(options.begin(), options.end(),
                               [](const OptionName& o) { return o.name == "--set"; }),
                  options.end());
        for (const OptionName& option : options) {
            SCOPED_TRACE(option.name);
            CommandLine line;
            std::string problem;
            std::vector<std::string> args{option.name};
            // The value goes in as a separate word. --color gets one of its own words, the other
            // options a KEY=value text.
            if (option.takes_value) {
                args.push_back(option.name == "--color" ? "never" : "screen.border=1");
            }
            // The result is ignored on purpose: a lone option may be refused for other reasons,
            // and only the "unknown option" message counts here.
            parse_command_line(program, args, line, problem);
            EXPECT_EQ(problem.find("unknown option"), std::string::npos) << problem;
        }
    }
}

// The options whose value names a file, as their declarations say.
std::vector<std::string> file_options(Program program) {
    std::vector<std::string> names;
    for (const OptionName& option : option_names(program)) {
        if (option.takes_file) {
            names.push_back(option.name);
        }
    }
    return names;
}

// Every option with a value is offered what it takes: the colours, the keys, or files where its
// declaration says the value names one. Any other kind of value is named here, so that an option
// added with a file to take does not go without file completion by an oversight.
TEST(Completions, EveryValueIsOfferedWhatItTakes) {
    const std::vector<std::string> typed_by_hand = {"--gdb", "--partition"};  // never a file
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::vector<std::string> files = file_options(program);
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files.front(), "--settings");
        for (const OptionName& option : option_names(program)) {
            SCOPED_TRACE(option.name);
            EXPECT_TRUE(!option.takes_file || option.takes_value);
            if (option.takes_value && !option.takes_file && option.name != "--color" &&
                option.name != "--set") {
                EXPECT_NE(std::find(typed_by_hand.begin(), typed_by_hand.end(), option.name),
                          typed_by_hand.end())
                    << "its value is offered nothing: declare it with file_option if it names a "
                       "file, or name it above";
            }
        }
    }
    EXPECT_EQ(
        file_options(Program::simulator),
        (std::vector<std::string>{"--settings", "--image", "--find", "--memory", "--screenshot"}));
}

// Reads from `fd` onto `out` until `marker` stands in it past `from`, and gives the place just
// after it; false when nothing more comes for 20 seconds.
bool read_past(int fd, std::string& out, size_t from, const std::string& marker, size_t& after) {
    for (;;) {
        const size_t found = out.find(marker, from);
        if (found != std::string::npos) {
            after = found + marker.size();
            return true;
        }
        pollfd readable{fd, POLLIN, 0};
        char buffer[4096];
        const ssize_t got =
            ::poll(&readable, 1, 20000) > 0 ? ::read(fd, buffer, sizeof buffer) : -1;
        if (got <= 0) {
            return false;
        }
        out.append(buffer, static_cast<size_t>(got));
    }
}

// What an interactive bash on a pseudo-terminal makes of each line of `lines` typed at its
// prompt, a tab standing for the Tab key: the words the line stands for, read by the shell from
// the line as readline holds it once the keys are typed (Ctrl-T shows them and empties the line;
// a line left with an open quote shows as "(unfinished)"). The completion is loaded as
// bash-completion loads it, with readline's own settings (no inputrc, no history).
std::vector<std::vector<std::string>> bash_lines(const std::string& program,
                                                 const std::vector<std::string>& lines,
                                                 const std::string& folder) {
    const TempFolder home;
    const std::string rc = home.file("bashrc");
    // Standard error, where bash shows its prompt and readline the line, to the terminal too.
    const std::string text = "exec 2>&1\nPS1='ready> '\nsource " +
                             quoted(completions + "/bash/" + program) +
                             "\nshow_words() {\n"
                             "    local words\n"
                             "    if eval \"words=($READLINE_LINE)\" 2>/dev/null; then printf "
                             "'<%s>\\n' \"${words[@]}\"\n"
                             "    else echo '<(unfinished)>'; fi\n"
                             "    echo 'words''-end'\n"
                             "    READLINE_LINE= READLINE_POINT=0\n"
                             "}\n"
                             "bind -x '\"\\C-t\": show_words'\n";
    write_file(rc, std::vector<uint8_t>(text.begin(), text.end()));
    PseudoTerminal terminal;
    ChildProcess bash;
    bash.arguments = {"--noprofile", "--rcfile", rc, "-i"};
    bash.environment = {{"HOME", home.path().c_str()},
                        {"INPUTRC", "/dev/null"},
                        {"HISTFILE", "/dev/null"},
                        {"TERM", "dumb"},
                        {"LC_ALL", "C"},
                        {"BASH_ENV", nullptr},
                        {"PROMPT_COMMAND", nullptr}};
    std::vector<std::vector<std::string>> shown;
    std::string out;
    size_t at = 0;
    if (!terminal.ok() || !bash.start_on_terminal("/bin/bash", folder, terminal.slave_name()) ||
        !read_past(terminal.master(), out, 0, "ready> ", at)) {
        ADD_FAILURE() << "bash did not start: " << out;
        return shown;
    }
    for (const std::string& line : lines) {
        terminal.type(line + "\x14");
        size_t end = 0;
        if (!read_past(terminal.master(), out, at, "words-end", end)) {
            ADD_FAILURE() << "nothing shown for " << line << ": " << out.substr(at);
            break;
        }
        std::istringstream lines_shown(out.substr(at, end - at));
        std::vector<std::string> words;
        for (std::string word; std::getline(lines_shown, word);) {
            if (!word.empty() && word.back() == '\r') {
                word.pop_back();
            }
            if (word.size() >= 2 && word.front() == '<' && word.back() == '>') {
                words.push_back(word.substr(1, word.size() - 2));
            }
        }
        shown.push_back(words);
        at = end;
    }
    terminal.type("exit\r");
    EXPECT_EQ(bash.wait_for_exit(), 0);
    return shown;
}

// Tab completes a file option's value to any name, as a whole: spaces, quotes, a folder (with its
// slash, and on into it), typed after an opening quote of either kind or after '='. The operand's
// drivers the same way.
TEST(Completions, BashCompletesAnyNameInARealBash) {
    const TempFolder folder;
    for (const char* name : {"MY DRV.COM", "it's here.conf", "sub folder/in it.txt"}) {
        std::filesystem::create_directories(std::filesystem::path(folder.file(name)).parent_path());
        write_file(folder.file(name), {0});
    }
    struct Case {
        std::string typed;     // after the option and a blank; \t is Tab
        std::string expected;  // the value the program is given
    };
    const Case cases[] = {
        {"MY\t", "MY DRV.COM"},
        {"\"MY D\t", "MY DRV.COM"},
        {"'MY\t", "MY DRV.COM"},
        {"MY\\ D\t", "MY DRV.COM"},
        {"it\t", "it's here.conf"},
        {"'it\t", "it's here.conf"},
        {"\"it\t", "it's here.conf"},
        {"su\t", "sub folder/"},
        {"su\ti\t", "sub folder/in it.txt"},
    };
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::string name = program_name(program);
        SCOPED_TRACE(name);
        std::vector<std::string> lines;
        std::vector<std::vector<std::string>> expected;
        for (const std::string& option : file_options(program)) {
            for (const Case& c : cases) {
                lines.push_back(name + " " + option + " " + c.typed);
                expected.push_back({name, option, c.expected});
            }
            lines.push_back(name + " " + option + "=MY\t");
            expected.push_back({name, option + "=MY DRV.COM"});
            lines.push_back(name + " " + option + "=\"it\t");
            expected.push_back({name, option + "=it's here.conf"});
        }
        // The operand: drivers and folders only.
        lines.push_back(name + " \"MY\t");
        expected.push_back({name, "MY DRV.COM"});
        lines.push_back(name + " --show su\t");
        expected.push_back({name, "--show", "sub folder/"});
        const std::vector<std::vector<std::string>> runs = bash_lines(name, lines, folder.path());
        ASSERT_EQ(runs.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(runs[i], expected[i]) << lines[i];
        }
    }
}

std::vector<std::string> fish_offers(const std::string& program, const std::string& line,
                                     const std::string& folder) {
    // complete -C prints the candidates for the line as if the cursor stood at its end, so a
    // trailing space in the line asks for a new word. --no-config below keeps the user's own fish
    // setup out.
    const std::string script = "source " + quoted(completions + "/fish/" + program + ".fish") +
                               "; complete -C " + quoted(line);
    const auto run = run_program("/usr/bin/fish", {"--no-config", "-c", script}, folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return lines_of(run.out);
}

TEST(Completions, FishOffersTheSame) {
    if (!std::filesystem::exists("/usr/bin/fish")) {
        GTEST_SKIP() << "fish is not installed";
    }
    const Folder f;
    const std::string& in = f.folder.path();
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::string name = program_name(program);
        SCOPED_TRACE(name);
        // Both sides are sorted, so fish may list the keys in an order of its own.
        EXPECT_EQ(sorted(fish_offers(name, name + " --set ", in)), sorted(key_offers()));
        EXPECT_EQ(sorted(fish_offers(name, name + " --set scr", in)), sorted(key_offers("scr")));
        std::vector<std::string> longs;
        for (const std::string& option : option_offers(program, "--")) {
            longs.push_back(option);
        }
        EXPECT_EQ(sorted(fish_offers(name, name + " --", in)), sorted(longs));
        // Fish marks a folder with a slash, where the bash list has plain "sub".
        EXPECT_EQ(sorted(fish_offers(name, name + " ", in)),
                  (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "sub/"}));
    }
    EXPECT_EQ(sorted(fish_offers("kormix-install", "kormix-install --color ", in)),
              (std::vector<std::string>{"always", "auto", "never"}));
}

// zsh's completion system needs a terminal; with _arguments and compadd stood in for, the script
// shows the option specifications and the keys it would hand them.
TEST(Completions, ZshHandsItsCompletionSystemTheSame) {
    if (!std::filesystem::exists("/usr/bin/zsh")) {
        GTEST_SKIP() << "zsh is not installed";
    }
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::string name = program_name(program);
        SCOPED_TRACE(name);
        std::string function = "_" + name + "_keys";
        std::replace(function.begin(), function.end(), '-', '_');
        const std::string script =
            "_arguments() { print -l -- \"$@\" }\n"
            "compadd() { shift 2; [[ $1 == -- ]] && shift; print -l -- \"$@\" }\n"
            "source " +
            quoted(completions + "/zsh/_" + name) + "\nprint -- ---\n" + function + "\n";
        const auto run = run_program("/usr/bin/zsh", {"-f", "-c", script}, ".", "");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = lines_of(run.out);
        const auto split = std::find(lines.begin(), lines.end(), "---");
        ASSERT_NE(split, lines.end());
        EXPECT_EQ(std::vector<std::string>(split + 1, lines.end()), key_offers());
        std::vector<std::string> arguments(lines.begin(), split);
        std::vector<std::string> expected = {"-s", "-S"};
        for (const OptionName& option : option_names(program)) {
            if (!option.takes_value) {
                expected.push_back(option.name);
            } else if (option.name == "--set") {
                expected.push_back("*--set=:setting:" + function);
            } else if (option.name == "--color") {
                expected.push_back("--color=:when:(auto always never)");
            } else if (option.takes_file) {
                expected.push_back(option.name + "=:file:_files");
            } else {
                expected.push_back(option.name + "=:value: ");
            }
        }
        expected.push_back("*:driver file:_files -g \"*.(#i)com(-.)\"");
        EXPECT_EQ(arguments, expected);
    }
}

}  // namespace
}  // namespace kormix
