#pragma once

// A run answered by name, as the installer does it for --set and --settings, over a driver held
// in memory. Used by the tests and the fuzz targets alike, so it needs no test framework.
#include <cstdint>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace kormix::testing {

struct NamedRun {
    int status = -1;
    std::vector<uint8_t> file;  // the driver afterwards
    std::string out;
    std::string errors;
    int writes = 0;
};

NamedRun run_named(const std::vector<uint8_t>& driver, const CommandLine& command_line,
                   const std::string& driver_name = "TARNWICK.COM");

}  // namespace kormix::testing
