#pragma once

#include <functional>
#include <optional>

#include "console/sinks.h"
#include "run/command_line.h"
#include "run/installation_run.h"

namespace kormix {

// The part of main that is the same on every platform. Reads the arguments after the program
// name into `command_line`, refuses them on standard error when they cannot be used, and answers
// --help and --version on standard output. Returns the exit status when the program ends here,
// none when the run goes on.
std::optional<int> answer_command_line(Program program, int argc, char** argv, TextSink& out,
                                       TextSink& errors, CommandLine& command_line);

// The run's options as the installer's command line gives them; `save_begins` is the platform's
// note that the driver file may be changed from now on.
RunOptions installer_run_options(const CommandLine& command_line,
                                 std::function<void()> save_begins);

}  // namespace kormix
