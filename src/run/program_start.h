#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/sinks.h"
#include "platform/platform.h"
#include "run/command_line.h"

namespace kormix {

// The part of main that is the same on every platform. Reads the arguments after the program
// name into `command_line`, refuses them on standard error when they cannot be used, and
// answers --help, --list-keys and --version on standard output. Returns the exit status when the
// program ends here, none when the run goes on.
std::optional<int> answer_command_line(Program program, int argc, char** argv, Platform& platform,
                                       CommandLine& command_line);

// Then, once the program has checked what it must before any file is read, the --settings file
// (if one is named) read through the platform's streams into `command_line`'s settings; a
// refusal or a read failure is told on standard error and its exit status returned.
std::optional<int> answer_settings_file(Program program, Platform& platform,
                                        CommandLine& command_line);

// The end of every face of a program: standard output is flushed and closed, and when what was
// written to it did not all get there, standard error says so with the system's reason. A run
// that wrote the driver file keeps its `status` (its message on the driver stands); anything
// else that would have succeeded returns 1, since its output was what it was for.
int finish_output(Program program, TextSink& out, TextSink& errors, int status,
                  bool driver_written);

// kormix-install, whole: the command line, then the view of the settings or the run.
int run_installer_program(int argc, char** argv, Platform& platform);

// A program's main, the same on every platform: the platform made first, the words the program
// was started with as the system gives them (in UTF-8), then `run`. An exception that a library
// throws ends the program with status 1 and its reason on standard error, never an abort.
using ProgramRun = int (*)(int argc, char** argv, Platform& platform);
int program_main(Program program, int argc, char** argv, ProgramRun run);

}  // namespace kormix
