#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
    int file_operations = 0;    // opens and operations on open files, as the faults count them
    std::optional<std::vector<uint8_t>> backup;            // the backup beside it, if there is one
    std::vector<std::string> names;                        // every name there is afterwards
    std::map<std::string, std::vector<uint8_t>> contents;  // and what each holds
    uint64_t inode = 0;  // the identity of the file under the driver's name
};

struct RunSetup {
    std::vector<uint8_t> driver;
    std::string answers;
    std::string file_name = "TARNWICK.COM";
    RealModeMemory* memory = nullptr;  // no resident copy when null
    MemoryDriverFiles::Faults faults{};
    // Another program at work: called at each open of the driver file, before it is done.
    std::function<void(MemoryDriverFiles&, int open_number)> before_open;
    RunOptions options{};
    RunFace* face = nullptr;                             // the face that does nothing when null
    std::optional<std::vector<uint8_t>> earlier_backup;  // a backup already beside the driver
    // When set, the input fails with this reason once the answers are used up, instead of ending.
    std::optional<std::string> input_failure;
    // Called with the files before the run, for links, folders and the like beside the driver.
    std::function<void(MemoryDriverFiles&)> prepare;
};

RunResult run_dialogue(const RunSetup& setup);

// The line a completed run announces, and no stopped run may show.
constexpr const char* success_line = "AutoCAD ADI driver was successfully modified!";
constexpr const char* banner_title = "KORMIX - AutoCAD Driver Installation Program Ver 2.01";
constexpr const char* name_prompt = "Enter name of driver to be modified [TARNWICK.COM ]:";

// The transcript without its attribute markers: what the plain stream shows.
std::string strip_markers(const std::string& transcript);

}  // namespace kormix::testing
