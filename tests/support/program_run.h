#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace kormix::testing {

struct ProgramOutcome {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Variables set (or, with a null value, removed) in a program's environment.
using Environment = std::vector<std::pair<std::string, const char*>>;

// Runs `program` with `args` in `folder`, standard input from `input`.
ProgramOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::string& input,
                           const Environment& environment = {});

}  // namespace kormix::testing
