// kormix-install-sim for Windows: the installer's dialogue on a simulated PC.
#include <memory>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/windows_console.h"
#include "console/windows_console_control.h"
#include "image/windows_driver_files.h"
#include "sim_options.h"
#include "simulator.h"
#include "windows_memory_image_file.h"

int main(int argc, char** argv) {
    kormix::use_binary_standard_streams();
    kormix::FdSink out_bytes(1);
    kormix::FdSink error_bytes(2);
    kormix::CrLfSink out(out_bytes);
    kormix::CrLfSink errors(error_bytes);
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
    std::unique_ptr<kormix::WindowsMemoryImageFile> memory_file;
    if (options.memory_file) {
        memory_file = std::make_unique<kormix::WindowsMemoryImageFile>(*options.memory_file);
    }
    kormix::FdByteSource in(0);
    // At a console a key wait takes one key press; otherwise one byte of the answers' stream.
    std::unique_ptr<kormix::ConsoleInput> keyboard;
    if (kormix::standard_input_is_console()) {
        keyboard = std::make_unique<kormix::WindowsConsoleInput>(in);
    } else {
        keyboard = std::make_unique<kormix::StreamInput>(in);
    }
    kormix::end_run_on_console_control();
    kormix::WindowsDriverFiles files(kormix::hold_console_control);
    return kormix::run_simulator(options, {*keyboard, out, errors}, files, memory_file.get());
}
