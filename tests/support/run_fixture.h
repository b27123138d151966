#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/memory_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"

namespace kormix::testing {

// One whole run of the installer against a driver held in memory: answers in; transcript with
// attribute markers, the file afterwards and the exit status out.
struct RunResult {
    int status = -1;
    std::string transcript;     // the attribute log: {XX} wherever the colour changes
    std::vector<uint8_t> file;  // the driver file after the run
    std::optional<std::vector<uint8_t>> backup;  // the backup beside it, if there is one
};

struct RunSetup {
    std::vector<uint8_t> driver;
    std::string answers;
    std::string file_name = "TARNWICK.COM";
    RealModeMemory* memory = nullptr;  // no resident copy when null
    MemoryDriverFiles::Faults faults{};
    RunOptions options{};
    std::optional<std::vector<uint8_t>> earlier_backup;  // a backup already beside the driver
};

RunResult run_dialogue(const RunSetup& setup);

// The line a completed run announces, and no stopped run may show.
constexpr const char* success_line = "AutoCAD ADI driver was successfully modified!";

// The transcript without its attribute markers: what the plain stream shows.
std::string strip_markers(const std::string& transcript);

}  // namespace kormix::testing
