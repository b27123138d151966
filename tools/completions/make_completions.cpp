// Writes the bash, zsh and fish completions of both programs from the templates in completions/,
// filling in the options the command line declares and the keys of the key table, so that the
// completions cannot drift from the programs.
//   make-completions TEMPLATE_FOLDER OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "run/command_line.h"
#include "settings/setting_keys.h"

namespace {

using kormix::OptionName;
using kormix::Program;

// Turns three shell templates into one completion file per shell and program. Each template is
// read once, then filled for both programs: the option table is rendered as word lists and as zsh
// and fish lines, which replace the @...@ markers in a copy of the text. The first file that
// cannot be read or written ends the run with status 1, leaving those already written in place.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The search resumes after the inserted text, so a replacement that contains the marker is not
// expanded again. The marker must not be empty, as an empty string is found at every position.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The settable keys, in the dialogue's order.
std::vector<std::string> keys() {
    std::vector<std::string> names;
    for (const kormix::SettingKey& key : kormix::setting_keys()) {
        if (!key.read_only()) {
            names.emplace_back(key.name());
        }
    }
    return names;
}

// Gives one argument specification per option, ending in a backslash so the shell command
// continues on the next line. The two options with special values are matched by name before the
// general file and value cases.
std::string zsh_option(const OptionName& option, const std::string& function) {
    if (!option.takes_value) {
        return "  '" + option.name + "' \\\n";
    }
    if (option.name == "--color") {
        return "  '--color=:when:(" + std::string(kormix::color_choices) + ")' \\\n";
    }
    if (option.name == "--set") {
        // The leading star lets zsh offer the option again after it has been used.
        return "  '*--set=:setting:_" + function + "_keys' \\\n";
    }
    if (option.takes_file) {
        return "  '" + option.name + "=:file:_files' \\\n";
    }
    // A value of the user's own: nothing offered.
    return "  '" + option.name + "=:value: ' \\\n";
}

std::string fish_option(const OptionName& option, const std::string& program,
                        const std::string& function) {
    // Fish takes names without their dashes: "--color" becomes "-l color", while "-h" becomes "-s
    // h".
    const bool is_long = option.name.compare(0, 2, "--") == 0;
    std::string line = "complete -c " + program + (is_long ? " -l " : " -s ") +
                       option.name.substr(is_long ? 2 : 1);
    if (option.name == "--color") {
        line += " -x -a '" + std::string(kormix::color_choices) + "'";
    } else if (option.name == "--set") {
        line += " -x -a '(__" + function + "_keys)'";
    } else if (option.takes_file) {
        // -r demands a value and -F offers files for it; -x in the other branches demands a value
        // but offers no files.
        line += " -r -F";
    } else if (option.takes_value) {
        line += " -x";
    }
    return line + "\n";
}

std::string filled(std::string text, Program program) {
    const std::string name = kormix::program_name(program);
    std::string function = name;
    // Dashes become underscores for use in shell function names, so "a-b" gives "a_b".
    replace_all(function, "-", "_");
    std::vector<std::string> all;
    std::vector<std::string> with_value;
    std::vector<std::string> with_file;
    std::string zsh;
    std::string fish;
    for (const OptionName& option : kormix::option_names(program)) {
        all.push_back(option.name);
        if (option.takes_value) {
            with_value.push_back(option.name);
        }
        if (option.takes_file) {
            with_file.push_back(option.name);
        }
        zsh += zsh_option(option, function);
        fish += fish_option(option, name, function);
    }
    // The opening @ is part of the marker, so this does not touch the end of @VALUE_OPTIONS@ or
    // @FILE_OPTIONS@.
    replace_all(text, "@OPTIONS@", joined(all));
    replace_all(text, "@VALUE_OPTIONS@", joined(with_value));
    replace_all(text, "@FILE_OPTIONS@", joined(with_file));
    replace_all(text, "@COLOR_VALUES@", kormix::color_choices);
    replace_all(text, "@KEYS@", joined(keys()));
    // The marker's line break is replaced with it, because every generated line brings its own;
    // otherwise a blank line would follow the last option.
    replace_all(text, "@ZSH_OPTIONS@\n", zsh);
    replace_all(text, "@FISH_OPTIONS@\n", fish);
    replace_all(text, "@PROGRAM@", name);
    replace_all(text, "@FUNCTION@", function);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-completions TEMPLATE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string from = argv[1];
    const std::string to = argv[2];
    struct Shell {
        const char* template_name;
        const char* prefix;
        const char* suffix;
    };
    // Prefix and suffix surround the program's name, giving bash/NAME, zsh/_NAME and
    // fish/NAME.fish. The three subfolders must exist already, since opening a file does not
    // create them.
    const Shell shells[] = {{"kormix-install.bash.in", "bash/", ""},
                            {"kormix-install.zsh.in", "zsh/_", ""},
                            {"kormix-install.fish.in", "fish/", ".fish"}};
    for (const Shell& shell : shells) {
        const std::string text = read_text(from + "/" + shell.template_name);
        // Empty text stands for a failed read, so an empty template is refused as well.
        if (text.empty()) {
            std::fprintf(stderr, "make-completions: cannot read %s/%s\n", from.c_str(),
                         shell.template_name);
            return 1;
        }
        for (const Program program : {Program::installer, Program::simulator}) {
            const std::string path =
                to + "/" + shell.prefix + kormix::program_name(program) + shell.suffix;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << filled(text, program);
            // Closed by hand so that an error in the last flush shows in the test below; the
            // destructor would drop it.
            out.close();
            if (!out) {
                std::fprintf(stderr, "make-completions: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
