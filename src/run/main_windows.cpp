// kormix-install for Windows: configures a display driver file by dialogue.
#include <cstdlib>
#include <memory>
#include <optional>

#include "console/console_attribute_screen.h"
#include "console/console_input.h"
#include "console/process_start.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "console/windows_console.h"
#include "console/windows_console_control.h"
#include "image/windows_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/command_line.h"
#include "run/installation_run.h"
#include "run/named_settings.h"
#include "run/program_start.h"
#include "run/settings_view.h"

int main(int argc, char** argv) {
    kormix::prepare_process();
    constexpr kormix::Program program = kormix::Program::installer;
    kormix::FdSink out_bytes(1);
    kormix::FdSink error_bytes(2);
    kormix::CrLfSink out(out_bytes);
    kormix::CrLfSink errors(error_bytes);
    kormix::CommandLine command_line;
    if (const std::optional<int> status =
            kormix::answer_command_line(program, argc, argv, out, errors, command_line)) {
        return *status;
    }
    kormix::end_run_on_console_control();
    kormix::WindowsDriverFiles files(kormix::hold_console_control);
    if (command_line.show) {
        return kormix::show_settings(files, command_line.driver, command_line.json, out, errors);
    }

    // At a console the text has its PC colours, set as the console's own attributes; anywhere
    // else it is plain. The console gets its own attribute back when the screen goes.
    const std::unique_ptr<kormix::WindowsConsoleColors> colors =
        kormix::WindowsConsoleColors::for_standard_output();
    std::unique_ptr<kormix::Screen> screen;
    // Colours need the console, whatever --color says.
    if (colors &&
        kormix::use_color(command_line.color, true, std::getenv("NO_COLOR"), std::getenv("TERM"))) {
        screen = std::make_unique<kormix::ConsoleAttributeScreen>(out, *colors);
        kormix::note_console_colors(colors->console(), colors->original());
    } else {
        screen = std::make_unique<kormix::PlainStreamScreen>(out);
    }
    kormix::FdByteSource in_bytes(0);
    std::unique_ptr<kormix::ConsoleInput> input;
    if (kormix::standard_input_is_console()) {
        input = std::make_unique<kormix::WindowsConsoleInput>(in_bytes);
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
