// kormix-install: configures a display driver file by dialogue.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "console/color_terminal_screen.h"
#include "console/console_input.h"
#include "console/process_start.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/terminal_input.h"
#include "console/terminal_restore.h"
#include "console/termination_signals.h"
#include "console/text_console.h"
#include "image/posix_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/command_line.h"
#include "run/installation_run.h"
#include "run/named_settings.h"
#include "run/program_start.h"
#include "run/settings_view.h"

int main(int argc, char** argv) {
    kormix::prepare_process();
    constexpr kormix::Program program = kormix::Program::installer;
    kormix::FdSink out(STDOUT_FILENO);
    kormix::FdSink errors(STDERR_FILENO);
    kormix::CommandLine command_line;
    if (const std::optional<int> status =
            kormix::answer_command_line(program, argc, argv, out, errors, command_line)) {
        return *status;
    }
    kormix::end_run_on_termination_signals();
    kormix::PosixDriverFiles files(kormix::hold_termination_signals);
    if (command_line.show) {
        return kormix::show_settings(files, command_line.driver, command_line.json, out, errors);
    }

    // The colour screen gives the terminal its own colours back when it goes.
    std::unique_ptr<kormix::Screen> screen;
    if (kormix::use_color(command_line.color, ::isatty(STDOUT_FILENO) != 0, std::getenv("NO_COLOR"),
                          std::getenv("TERM"))) {
        screen = std::make_unique<kormix::ColorTerminalScreen>(out);
        kormix::terminal_restore::note_colors(STDOUT_FILENO);
    } else {
        screen = std::make_unique<kormix::PlainStreamScreen>(out);
    }
    kormix::FdByteSource in_bytes(STDIN_FILENO);
    std::unique_ptr<kormix::ConsoleInput> input;
    if (::isatty(STDIN_FILENO)) {
        input = std::make_unique<kormix::TerminalInput>(in_bytes);
    } else {
        input = std::make_unique<kormix::StreamInput>(in_bytes);
    }

    // Settings given by name answer the questions; only the outcome is shown.
    std::optional<kormix::SettingsInput> named;
    std::optional<kormix::GatedScreen> gate;
    if (!command_line.settings.empty()) {
        named.emplace(command_line.settings);
        gate.emplace(*screen);
    }
    kormix::TextConsole console(gate ? static_cast<kormix::Screen&>(*gate) : *screen,
                                named ? static_cast<kormix::ConsoleInput&>(*named) : *input);
    kormix::NoResidentMemory memory;
    kormix::Installer run(console, memory, files);
    const kormix::RunOptions options = kormix::run_options_for(
        program, command_line, named ? &*named : nullptr, gate ? &*gate : nullptr, errors);
    return kormix::run_installation(run, options);
}
