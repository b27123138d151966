// The shell completions as built, driven by the shells themselves, against the programs' own
// option and key tables: bash through its completion variables, fish through `complete -C`, and
// zsh with its completion system's two calls stood in for, so that the script's own lists show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "settings/setting_keys.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::run_program;
using testing::TempFolder;
using testing::write_file;

const std::string completions = KORMIX_COMPLETIONS_DIR;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.substr(0, line.find('\t')));  // fish adds a description
    }
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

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
    std::string script = "source " + quoted(completions + "/bash/" + program) +
                         "\nregistered=$(complete -p " + program +
                         ") || exit 3\nfunction=${registered##*-F }\nfunction=${function%% *}\n"
                         "COMP_WORDS=(";
    for (const std::string& word : words) {
        script += quoted(word) + " ";
    }
    script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n\"$function\" " +
              quoted(program) +
              " \"${COMP_WORDS[COMP_CWORD]}\" "
              "\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
              "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\"\nexit 0\n";
    const auto run = run_program("/bin/bash", {"--norc", "-c", script}, folder, "");
    EXPECT_EQ(run.status, 0) << run.err;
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
        EXPECT_EQ(bash_offers({name, "--set", "=", "pal"}, in), key_offers("pal"));
        EXPECT_EQ(key_offers("pal").size(), 16u);
        EXPECT_EQ(bash_offers({name, "--show", "-"}, in), option_offers(program, "-"));
        EXPECT_EQ(bash_offers({name, "--d"}, in), option_offers(program, "--d"));
        // A value after KEY= is the user's own; after it, a driver again.
        EXPECT_EQ(bash_offers({name, "--set", "screen.border", "="}, in),
                  std::vector<std::string>{});
        EXPECT_EQ(sorted(bash_offers({name, "--set", "screen.border", "=", "4", ""}, in)),
                  (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "sub"}));
        EXPECT_EQ(sorted(bash_offers({name, ""}, in)),
                  (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "sub"}));
        EXPECT_EQ(bash_offers({name, "b"}, in), std::vector<std::string>{"b.com"});
    }
    // Each colour offered is one the parser takes; a file option takes any file.
    const std::vector<std::string> colours = bash_offers({"kormix-install", "--color", ""}, in);
    EXPECT_EQ(colours, (std::vector<std::string>{"auto", "always", "never"}));
    for (const std::string& colour : colours) {
        CommandLine line;
        std::string problem;
        EXPECT_TRUE(parse_command_line(Program::installer, {"--color=" + colour}, line, problem))
            << problem;
    }
    EXPECT_EQ(bash_offers({"kormix-install", "--color", "=", "ne"}, in),
              std::vector<std::string>{"never"});
    EXPECT_EQ(sorted(bash_offers({"kormix-install-sim", "--memory", ""}, in)),
              (std::vector<std::string>{"A.COM", "b.com", "c.CoM", "notes.txt", "sub"}));
}

// Each option offered is one the parser takes, and the other way round.
TEST(Completions, TheOptionsOfferedAreThoseTheProgramsTake) {
    for (const Program program : {Program::installer, Program::simulator}) {
        const std::vector<OptionName> options = option_names(program);
        EXPECT_NE(std::find_if(options.begin(), options.end(),
                               [](const OptionName& o) { return o.name == "--set"; }),
                  options.end());
        for (const OptionName& option : options) {
            SCOPED_TRACE(option.name);
            CommandLine line;
            std::string problem;
            std::vector<std::string> args{option.name};
            if (option.takes_value) {
                args.push_back(option.name == "--color" ? "never" : "screen.border=1");
            }
            parse_command_line(program, args, line, problem);
            EXPECT_EQ(problem.find("unknown option"), std::string::npos) << problem;
        }
    }
}

std::vector<std::string> fish_offers(const std::string& program, const std::string& line,
                                     const std::string& folder) {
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
        EXPECT_EQ(sorted(fish_offers(name, name + " --set ", in)), sorted(key_offers()));
        EXPECT_EQ(sorted(fish_offers(name, name + " --set scr", in)), sorted(key_offers("scr")));
        std::vector<std::string> longs;
        for (const std::string& option : option_offers(program, "--")) {
            longs.push_back(option);
        }
        EXPECT_EQ(sorted(fish_offers(name, name + " --", in)), sorted(longs));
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
            } else {
                expected.push_back(option.name + "=:file:_files");
            }
        }
        expected.push_back("*:driver file:_files -g \"*.(#i)com(-.)\"");
        EXPECT_EQ(arguments, expected);
    }
}

}  // namespace
}  // namespace kormix
