/*
 * Turns the simulator's arguments into a SimOptions, and holds the usage text. parse_sim_options
 * reads from left to right and stops at the first problem or at --help, so the order of the
 * arguments decides which one is reported.
 */
#include "sim_options.h"

namespace kormix {

const char* const sim_usage =
    "usage: kormix-install-sim [--memory FILE] [--attributes]\n"
    "Runs the driver installation dialogue in the current folder, answers from standard input.\n"
    "  --memory FILE  simulate a resident driver: FILE holds the PC's first megabyte (exactly\n"
    "                 1048576 bytes) and is written back whole when the run ends\n"
    "  --attributes   show the colours of the output as {XX} attribute markers\n"
    "  --help         show this text\n"
    "Exit status: 0 done, 1 the installer stopped, 2 bad arguments or memory file (nothing was\n"
    "run), 3 the memory file could not be written back.\n";

bool parse_sim_options(const std::vector<std::string>& args, SimOptions& options,
                       std::string& problem) {
    // Starts from the defaults, so nothing is left over from an earlier parse into the same
    // object.
    options = SimOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            // Later arguments are not looked at: "--help --bad" succeeds, while "--bad --help"
            // fails on the first word.
            options.help = true;
            return true;
        }
        if (arg == "--attributes") {
            options.attributes = true;
        } else if (arg == "--memory") {
            if (i + 1 == args.size()) {
                problem = "option --memory needs a file name";
                return false;
            }
            if (options.memory_file) {
                problem = "option --memory given more than once";
                return false;
            }
            // The next word is taken as it is, even with a leading dash: "--memory --help" names a
            // file called --help.
            options.memory_file = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            problem = "unknown option '" + arg + "' (see --help)";
            return false;
        } else {
            problem = "unexpected argument '" + arg + "' (see --help)";
            return false;
        }
    }
    return true;
}

}  // namespace kormix
