#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dialogue/installer.h"

namespace kormix {

constexpr int exit_completed = 0;
constexpr int exit_fatal_stop = 1;

void show_banner(Installer& run);

// What the command line changes in a run; the defaults are the plain dialogue.
struct RunOptions {
    std::optional<std::string> driver;  // the answer to the name question, not read then
    bool dry_run = false;               // no save and no resident update: a list of changes
    bool backup = false;                // the whole file saved beside it before the save
    // Called right before the save opens the driver file to write it.
    std::function<void()> save_begins;
};

// The fourteen steps, once each, in their fixed order. Returns the exit status.
int run_installation(Installer& run, const RunOptions& options = {});

}  // namespace kormix
