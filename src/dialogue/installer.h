#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "dialogue/run_options.h"
#include "image/driver_files.h"
#include "image/driver_image.h"
#include "memory/real_mode_memory.h"

namespace kormix {

// The run state: what the fourteen steps share for one run. Each step gets this one reference.
struct Installer {
    Installer(TextConsole& console_, RealModeMemory& memory_, DriverFiles& files_)
        : console(console_), memory(memory_), files(files_) {}

    RunOptions options;  // what the command line changes in the steps, read where it is used
    DriverImage image;
    std::string driver_path;  // the name as typed (or the default), ".COM" appended where tried
    std::string file_path;    // the file that was found under that name, opened by load and save
    // What the load found, so that the save writes only over that same file, unchanged since,
    // and can put the old bytes back when writing fails.
    FileIdentity loaded_identity;
    std::vector<uint8_t> loaded_bytes;
    // A second open of the loaded file, holding its lock from the load to the end of the save so
    // that no other run changes the driver meanwhile.
    std::unique_ptr<DriverFile> lock_file;
    std::string backup_note;  // what became of the old driver, said after a save with a backup
    // What the load found and put right beside the driver (an earlier run's interrupted save),
    // for the run to tell outside the dialogue.
    std::vector<std::string> notes;
    bool memory_driver_active = false;  // set by the probe; the editors refuse changes while set
    // What the probe saw through the vector as loaded, which the resident update finds there
    // again before it writes: a running PC goes on meanwhile.
    struct ProbedResident {
        uint8_t vector;
        uint16_t segment;
        uint16_t signature;  // a resident copy's kind, or any other word for none
    };
    std::optional<ProbedResident> probed;
    // The last menu selection: an unreadable answer at the AutoShade and colour model menus falls
    // back to the one made at the menu before.
    int16_t selection = 0;
    // Cleared by the prompt-lines question, whose number is no colour; the next colour prompt
    // converts to and from the 4-colour form again and sets it back.
    int16_t four_color_conversion = 1;

    TextConsole& console;
    RealModeMemory& memory;
    DriverFiles& files;
};

// Thrown by a step that meets a fatal condition, after it has printed its message (kept here too,
// for a run whose dialogue is not shown); only run_installation catches it.
struct FatalStop {
    std::string message;
    // The file was refused as no driver of this program: outside the dialogue a second line
    // says what its signature word reads.
    bool not_a_driver = false;
};

// Prints a line break and the message (with a line break) in the attribute in force, then ends
// the run with status 1.
[[noreturn]] void fatal_stop(Installer& run, const char* message, bool not_a_driver = false);

}  // namespace kormix
