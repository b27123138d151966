/*
 * Drives one installer run in process over a driver that exists only in memory, its questions
 * answered from the command line's settings. Messages collect in two string sinks, and the status,
 * the driver's bytes, both texts and the write count are gathered once the run has ended.
 */
#include "support/named_run.h"

#include "console/gated_screen.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "image/memory_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"
#include "run/named_settings.h"

namespace kormix::testing {

NamedRun run_named(const std::vector<uint8_t>& driver, const CommandLine& command_line,
                   const std::string& driver_name) {
    MemoryDriverFiles files;
    files.add_file(driver_name, driver);
    StringSink out;
    StringSink errors;
    PlainStreamScreen screen(out);
    GatedScreen gate(screen);
    SettingsInput named(command_line.settings);
    TextConsole console(gate, named);
    NoResidentMemory memory;
    Installer run(console, memory, files);
    // Needs the installer's image, so it comes after `run` is built and before run_installation
    // starts.
    named.carry(command_line.carried, run.image);
    NamedFace face(Program::installer, command_line, named, gate, errors);
    NamedRun result;
    result.status = run_installation(run, command_line.run, face);
    result.file = files.contents(driver_name);
    result.out = out.text();
    result.errors = errors.text();
    result.writes = files.writes();
    return result;
}

}  // namespace kormix::testing
