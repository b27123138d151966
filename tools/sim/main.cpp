// kormix-install-sim: the installer's dialogue on a simulated PC, for scripts and tests.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/process_start.h"
#include "console/sinks.h"
#include "console/terminal_input.h"
#include "console/termination_signals.h"
#include "image/posix_driver_files.h"
#include "memory_image_file.h"
#include "sim_options.h"
#include "simulator.h"

int main(int argc, char** argv) {
    kormix::prepare_process();
    kormix::FdSink out(STDOUT_FILENO);
    kormix::FdSink errors(STDERR_FILENO);
    kormix::SimOptions options;
    std::string problem;
    if (!kormix::parse_sim_options(std::vector<std::string>(argv + 1, argv + argc), options,
                                   problem)) {
        kormix::report_problem(errors, problem);
        return kormix::exit_bad_invocation;
    }
    if (options.help) {
        const std::string usage = kormix::sim_usage;
        out.write(usage.data(), usage.size());
        return 0;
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
    kormix::end_run_on_termination_signals();
    kormix::PosixDriverFiles files(kormix::hold_termination_signals);
    return kormix::run_simulator(options, {*keyboard, out, errors}, files, memory_file.get());
}
