#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/color_choice.h"
#include "dialogue/run_options.h"
#include "memory/stub_address.h"
#include "run/carried_settings.h"

namespace kormix {

// The installer and its simulator read the same command line; the simulator adds its own options
// and leaves colour out (its output never has colour escapes).
enum class Program { installer, simulator };

struct CommandLine {
    bool help = false;
    bool version = false;
    bool list_keys = false;  // --list-keys: every key of --set with its values
    // The operand, --dry-run, --backup and --wait[=SECONDS]: what the steps of the run take.
    RunOptions run;
    ColorWhen color = ColorWhen::automatic;
    bool show = false;
    bool json = false;
    // --strict: a value given by name that no board can mean (a colour above 15, say) is refused
    // rather than warned about.
    bool strict = false;
    // --set KEY=VALUE: for each key, the line its question is answered with.
    std::map<std::string, std::string> settings;
    // --settings FILE ("-": standard input); once it is read, its settings are in `carried`
    // (where no --set names the same key), each with its answer line.
    std::optional<std::string> settings_file;
    CarriedSettings carried;
    bool by_name() const { return !settings.empty() || settings_file.has_value(); }
    // The installer's own: --gdb ADDRESS, the debugger stub of an emulator whose running PC
    // holds the resident copy.
    std::optional<StubAddress> gdb;
    // --image IMAGE: the driver is a file inside this disk image, the operand its DOS path;
    // --partition N: the partition a path with no drive letter is looked up on (with --find: the
    // one searched).
    std::optional<std::string> image;
    std::optional<int> partition;
    // --find IMAGE: list the drivers inside the disk image, and run nothing.
    std::optional<std::string> find_image;
    // The simulator's own.
    std::optional<std::string> memory_file;  // the simulated PC's first megabyte
    bool attributes = false;                 // standard output is the attribute log
    std::optional<std::string> screenshot;   // an SVG picture of the screen at the end
};

// The values --color takes, for the shell completions.
constexpr const char* color_choices = "auto always never";

// Beyond the installer's own 0 and 1: nothing was read or written.
constexpr int exit_bad_arguments = 2;

// Reads the arguments after the program name. False on the first thing that cannot be used, an
// unknown option, a missing value, a second operand or options that do not go together, with
// `problem` saying which in one line.
bool parse_command_line(Program program, const std::vector<std::string>& args,
                        CommandLine& command_line, std::string& problem);
// As parse_command_line, with CLI11 given every option. parse_command_line gives it only the
// options its words name, which is cheaper and reads every line the same (a test checks that),
// and words every refusal through this one.
bool parse_command_line_with_every_option(Program program, const std::vector<std::string>& args,
                                          CommandLine& command_line, std::string& problem);

// The options a program takes, each with whether a value follows it and whether that value names
// a file, as the option is declared (the shell completions are made from these); with `words`,
// only those the first, cheaper parse of those words declares.
struct OptionName {
    std::string name;  // "--set", "-h"
    bool takes_value;
    bool takes_file;
};
std::vector<OptionName> option_names(Program program,
                                     const std::vector<std::string>* words = nullptr);

const char* program_name(Program program);
std::string usage_text(Program program);
// The widest line of the usage and of the list of keys, so that they read whole in a terminal of
// 80 columns.
constexpr size_t text_width = 79;
// `words` filled into lines of at most text_width columns, each after `indent` blanks but the
// first, which goes on from `start` (blanks up to `indent` added); `together` comes last, as one
// word that is never broken (the exit statuses of a signal, say). Ends with a line break.
std::string filled(std::string_view words, size_t indent, std::string_view start = {},
                   std::string_view together = {});
std::string version_text(Program program);
// Each key with what it takes, in the dialogue's order, the values in their column and filled
// within text_width; the read-only facts last.
std::string keys_text();
// The one line on standard error for arguments that were refused.
std::string refusal_line(Program program, const std::string& problem);
// A stop outside the dialogue (a run by name, or --show) on standard error: the program and the
// file first, so that the one that failed can be told in a loop over many ("kormix-install:
// OLD.COM: This is not a current ... file."). The message's further lines follow as they are.
std::string file_error_text(Program program, const std::string& file, const std::string& message);

}  // namespace kormix
