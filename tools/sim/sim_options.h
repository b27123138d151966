#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kormix {

struct SimOptions {
    bool help = false;
    bool attributes = false;                 // standard output is the attribute log
    std::optional<std::string> memory_file;  // the simulated PC's first megabyte
};

extern const char* const sim_usage;

// Reads the arguments after the program name, left to right. --help ends the reading. False on
// the first argument that is not understood, with `problem` saying what is wrong.
bool parse_sim_options(const std::vector<std::string>& args, SimOptions& options,
                       std::string& problem);

}  // namespace kormix
