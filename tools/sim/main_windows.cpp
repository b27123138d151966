// kormix-install-sim for Windows: the installer's dialogue on a simulated PC.
#include <memory>
#include <optional>

#include "console/console_input.h"
#include "console/process_start.h"
#include "console/sinks.h"
#include "console/windows_console.h"
#include "console/windows_console_control.h"
#include "image/windows_driver_files.h"
#include "run/command_line.h"
#include "run/program_start.h"
#include "run/settings_view.h"
#include "simulator.h"
#include "windows_memory_image_file.h"

int main(int argc, char** argv) {
    kormix::prepare_process();
    constexpr kormix::Program program = kormix::Program::simulator;
    // Sinks 1 and 2 are standard output and standard error. The CrLfSink objects are built on them
    // and declared later, so they are destroyed first.
    kormix::FdSink out_bytes(1);
    kormix::FdSink error_bytes(2);
    kormix::CrLfSink out(out_bytes);
    kormix::CrLfSink errors(error_bytes);
    kormix::CommandLine options;
    // A status here means the command line has already settled the run; otherwise options holds
    // what the rest of main works from.
    if (const std::optional<int> status =
            kormix::answer_command_line(program, argc, argv, out, errors, options)) {
        return *status;
    }
    kormix::end_run_on_console_control();
    kormix::WindowsDriverFiles files(kormix::hold_console_control);
    // Showing the settings returns before the memory file object or the key input is made.
    if (options.show) {
        return kormix::show_settings(files, options.driver, options.json, out, errors);
    }
    // Stays null without a memory file option, and run_simulator is then handed a null pointer.
    // Ownership remains here, so the object outlives the run.
    std::unique_ptr<kormix::WindowsMemoryImageFile> memory_file;
    if (options.memory_file) {
        memory_file = std::make_unique<kormix::WindowsMemoryImageFile>(*options.memory_file);
    }
    kormix::FdByteSource in(0);
    // At a console a key wait takes one key press; otherwise one byte of the answers' stream.
    std::unique_ptr<kormix::ConsoleInput> keyboard;
    // Both branches set keyboard, so it can be dereferenced below. It is declared after in and
    // therefore goes away before it.
    if (kormix::standard_input_is_console()) {
        keyboard = std::make_unique<kormix::WindowsConsoleInput>(in);
    } else {
        keyboard = std::make_unique<kormix::StreamInput>(in);
    }
    return kormix::run_simulator(options, {*keyboard, out, errors}, files, memory_file.get());
}
