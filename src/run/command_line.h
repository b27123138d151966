#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/color_choice.h"
#include "run/carried_settings.h"

namespace kormix {

// The installer and its simulator read the same command line; the simulator adds its own options
// and leaves colour out (its output never has colour escapes).
enum class Program { installer, simulator };

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> driver;  // the operand: the answer to the name question
    ColorWhen color = ColorWhen::automatic;
    bool show = false;
    bool json = false;
    bool dry_run = false;
    bool backup = false;
    // --set KEY=VALUE: for each key, the line its question is answered with.
    std::map<std::string, std::string> settings;
    // --settings FILE ("-": standard input); once it is read, its settings are in `settings`
    // too (where no --set names the same key) and in `carried`.
    std::optional<std::string> settings_file;
    CarriedSettings carried;
    bool by_name() const { return !settings.empty() || settings_file.has_value(); }
    // The simulator's own.
    std::optional<std::string> memory_file;  // the simulated PC's first megabyte
    bool attributes = false;                 // standard output is the attribute log
    std::optional<std::string> screenshot;   // an SVG picture of the screen at the end
};

// Beyond the installer's own 0 and 1: nothing was read or written.
constexpr int exit_bad_arguments = 2;

// Reads the arguments after the program name. False on the first thing that cannot be used, an
// unknown option, a missing value, a second operand or options that do not go together, with
// `problem` saying which in one line.
bool parse_command_line(Program program, const std::vector<std::string>& args,
                        CommandLine& command_line, std::string& problem);

const char* program_name(Program program);
std::string usage_text(Program program);
std::string version_text(Program program);
// The one line on standard error for arguments that were refused.
std::string refusal_line(Program program, const std::string& problem);

}  // namespace kormix
