#pragma once

#include <optional>

#include "console/sinks.h"
#include "platform/platform.h"
#include "run/command_line.h"

namespace kormix {

// The part of main that is the same on every platform. Reads the arguments after the program
// name into `command_line`, refuses them on standard error when they cannot be used, and answers
// --help and --version on standard output. Returns the exit status when the program ends here,
// none when the run goes on.
std::optional<int> answer_command_line(Program program, int argc, char** argv, TextSink& out,
                                       TextSink& errors, CommandLine& command_line);

// kormix-install, whole: the command line, then the view of the settings or the run.
int run_installer_program(int argc, char** argv, Platform& platform);

}  // namespace kormix
