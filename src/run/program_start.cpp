#include "run/program_start.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/gated_screen.h"
#include "console/text_console.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"
#include "run/named_settings.h"
#include "run/settings_view.h"

namespace kormix {

namespace {

void write_text(TextSink& sink, const std::string& text) {
    sink.write(text.data(), text.size());
    sink.flush();
}

// A word the full parser takes as a value or an operand, never as an option.
bool plain_word(const std::string& word) {
    return !word.empty() && word[0] != '-';
}

}  // namespace

bool read_common_command_line(const std::vector<std::string>& args, CommandLine& command_line) {
    command_line = CommandLine{};
    CommandLine& c = command_line;
    std::vector<std::string> settings;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        bool* const flag = word == "--show"      ? &c.show
                           : word == "--json"    ? &c.json
                           : word == "--dry-run" ? &c.dry_run
                                                 : nullptr;
        if (flag != nullptr && !*flag) {
            *flag = true;
        } else if (word == "--set" && i + 1 < args.size() && plain_word(args[i + 1])) {
            settings.push_back(args[++i]);
        } else if (word.size() > 6 && word.compare(0, 6, "--set=") == 0) {
            settings.push_back(word.substr(6));
        } else if (flag == nullptr && plain_word(word) && !c.driver) {
            c.driver = word;
        } else {
            return false;
        }
    }
    if ((c.show && (c.dry_run || !settings.empty())) || (c.json && !c.show)) {
        return false;
    }
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        const std::string key = setting.substr(0, equals);
        const SettingAnswer answer = answer_for_setting(key, setting.substr(equals + 1));
        if (c.settings.count(key) != 0 || !answer.error.empty()) {
            return false;
        }
        c.settings[key] = answer.line;
    }
    return true;
}

std::optional<int> answer_command_line(Program program, int argc, char** argv, TextSink& out,
                                       TextSink& errors, CommandLine& command_line) {
    std::string problem;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (!read_common_command_line(args, command_line) &&
        !parse_command_line(program, args, command_line, problem)) {
        write_text(errors, refusal_line(program, problem));
        return exit_bad_arguments;
    }
    if (command_line.help) {
        write_text(out, usage_text(program));
        return 0;
    }
    if (command_line.list_keys) {
        write_text(out, keys_text());
        return 0;
    }
    if (command_line.version) {
        write_text(out, version_text(program));
        return 0;
    }
    return std::nullopt;
}

int run_installer_program(int argc, char** argv, Platform& platform) {
    constexpr Program program = Program::installer;
    TextSink& out = platform.out();
    TextSink& errors = platform.errors();
    CommandLine command_line;
    if (const std::optional<int> status =
            answer_command_line(program, argc, argv, out, errors, command_line)) {
        return *status;
    }
    platform.end_from_outside();
    DriverFiles& files = platform.files();
    if (command_line.show) {
        return show_settings(program, files, command_line.driver, command_line.json, out, errors);
    }
    const std::unique_ptr<Screen> screen = platform.dialogue_screen(command_line.color);

    // Settings given by name answer the questions; only the outcome is shown.
    std::optional<SettingsInput> named;
    std::optional<GatedScreen> gate;
    if (!command_line.settings.empty()) {
        named.emplace(command_line.settings);
        gate.emplace(*screen);
    }
    TextConsole console(gate ? static_cast<Screen&>(*gate) : *screen,
                        named ? static_cast<ConsoleInput&>(*named) : platform.keyboard());
    NoResidentMemory memory;
    Installer run(console, memory, files);
    const RunOptions options = run_options_for(program, command_line, named ? &*named : nullptr,
                                               gate ? &*gate : nullptr, errors);
    return run_installation(run, options);
}

}  // namespace kormix
