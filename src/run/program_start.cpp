#include "run/program_start.h"

#include <cstring>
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

}  // namespace

int finish_output(Program program, TextSink& out, TextSink& errors, int status,
                  bool driver_written) {
    const int lost = out.finish();
    if (lost == 0) {
        return status;
    }
    const std::string reason = std::strerror(lost);
    write_text(errors, std::string(program_name(program)) + ": " +
                           (driver_written ? "the driver file was written, but " : "") +
                           "standard output could not be written: " + reason + "\n");
    return status == 0 && !driver_written ? 1 : status;
}

std::optional<int> answer_command_line(Program program, int argc, char** argv, TextSink& out,
                                       TextSink& errors, CommandLine& command_line) {
    std::string problem;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (!parse_command_line(program, args, command_line, problem)) {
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

namespace {

int run_installer_faces(Platform& platform, CommandLine& command_line, bool& driver_written) {
    constexpr Program program = Program::installer;
    TextSink& out = platform.out();
    TextSink& errors = platform.errors();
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
    const int status = run_installation(run, options);
    driver_written = status == exit_completed && !command_line.dry_run;
    return status;
}

}  // namespace

int run_installer_program(int argc, char** argv, Platform& platform) {
    constexpr Program program = Program::installer;
    CommandLine command_line;
    bool driver_written = false;
    int status = 0;
    if (const std::optional<int> answered = answer_command_line(program, argc, argv, platform.out(),
                                                                platform.errors(), command_line)) {
        status = *answered;
    } else {
        status = run_installer_faces(platform, command_line, driver_written);
    }
    return finish_output(program, platform.out(), platform.errors(), status, driver_written);
}

}  // namespace kormix
