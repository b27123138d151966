#pragma once

#include <string>

#include "console/console_input.h"
#include "console/screen.h"
#include "image/driver_files.h"
#include "memory_image_file.h"
#include "platform/picture_file.h"
#include "platform/platform.h"
#include "run/command_line.h"

namespace kormix {

// Beyond the installer's own 0 and 1.
constexpr int exit_bad_invocation = exit_bad_arguments;  // nothing was run and no file touched
constexpr int exit_memory_not_saved =
    3;  // the run ended, but the memory file or picture is not written

struct SimStreams {
    ConsoleInput& keyboard;
    TextSink& output;
    TextSink& errors;
};

// One line on `errors`, naming the program.
void report_problem(TextSink& errors, const std::string& problem);

// One run of the installer's fourteen steps on the simulated PC: the memory from `memory_file`
// when there is one (written back only by a run that saved the driver), no resident driver
// otherwise. Refused before the run, nothing touched (exit_bad_invocation): a memory file or
// picture path that is one of the run's other files (the driver, the backup this run would
// write, the settings file, each other), by name in any letter case as the driver and its
// backup are looked up, or as the same file; a memory file that cannot be read; a picture whose
// temporary file cannot be made beside it. The picture goes through `picture_file`, or the
// platform's when none is given. Returns the exit status; `driver_written`, when given, tells
// whether the driver file was saved.
int run_simulator(const CommandLine& options, const SimStreams& streams, DriverFiles& files,
                  MemoryImageFile* memory_file, bool* driver_written = nullptr,
                  PictureFile* picture_file = nullptr);

// kormix-install-sim, whole: the command line, then the view of the settings or the run.
int run_simulator_program(int argc, char** argv, Platform& platform);

}  // namespace kormix
