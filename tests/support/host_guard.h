#pragma once

#include <string>

namespace kormix::testing {

// What the host does so that a test leaves nothing behind and cannot fill the disk: one file for
// each kind of host (host_guard_posix.cpp, host_guard_none.cpp), the build compiling one.
namespace host_guard {

// Before the first temporary folder this process makes under `base`.
void prepare(const std::string& base);
// The start of the temporary folders' names; what follows is drawn at random.
std::string prefix();
// A temporary folder made, and one removed, for the host to remove should the process be ended
// from outside.
void note(const std::string& folder);
void forget(const std::string& folder);

}  // namespace host_guard

// Caps the size of any file this process and its children write, so that a runaway write fails
// the test rather than filling the disk; where the host has such a limit.
void bound_file_sizes();

}  // namespace kormix::testing
