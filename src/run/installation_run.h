#pragma once

#include "dialogue/installer.h"

namespace kormix {

constexpr int exit_completed = 0;
constexpr int exit_fatal_stop = 1;

void show_banner(Installer& run);

// The fourteen steps, once each, in their fixed order. Returns the exit status.
int run_installation(Installer& run);

}  // namespace kormix
