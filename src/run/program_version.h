#pragma once

namespace kormix {

// The version of the program, its manual page and its build, from the one place it is set.
const char* program_version();

}  // namespace kormix
