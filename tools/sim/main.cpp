// kormix-install-sim: the installer's dialogue on a simulated PC, for scripts and tests.
#include <unistd.h>

#include <memory>
#include <optional>

#include "console/console_input.h"
#include "console/process_start.h"
#include "console/sinks.h"
#include "console/terminal_input.h"
#include "console/termination_signals.h"
#include "image/posix_driver_files.h"
#include "memory_image_file.h"
#include "run/command_line.h"
#include "run/program_start.h"
#include "run/settings_view.h"
#include "simulator.h"

int main(int argc, char** argv) {
    kormix::prepare_process();
    constexpr kormix::Program program = kormix::Program::simulator;
    kormix::FdSink out(STDOUT_FILENO);
    kormix::FdSink errors(STDERR_FILENO);
    kormix::CommandLine options;
    if (const std::optional<int> status =
            kormix::answer_command_line(program, argc, argv, out, errors, options)) {
        return *status;
    }
    kormix::end_run_on_termination_signals();
    kormix::PosixDriverFiles files(kormix::hold_termination_signals);
    if (options.show) {
        return kormix::show_settings(files, options.driver, options.json, out, errors);
    }
    std::unique_ptr<kormix::PosixMemoryImageFile> memory_file;
    if (options.memory_file) {
        memory_file = std::make_unique<kormix::PosixMemoryImageFile>(*options.memory_file);
    }
    kormix::FdByteSource in(STDIN_FILENO);
    // At a terminal a key wait takes one key press; otherwise one byte of the answers' stream.
    std::unique_ptr<kormix::ConsoleInput> keyboard;
    if (::isatty(STDIN_FILENO)) {
        keyboard = std::make_unique<kormix::TerminalInput>(in);
    } else {
        keyboard = std::make_unique<kormix::StreamInput>(in);
    }
    return kormix::run_simulator(options, {*keyboard, out, errors}, files, memory_file.get());
}
