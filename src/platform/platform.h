#pragma once

#include <memory>
#include <string>

#include "console/color_choice.h"
#include "console/console_input.h"
#include "console/screen.h"
#include "image/driver_files.h"

namespace kormix {

// What the programs need of the system they run on. The build compiles one platform folder
// (posix/, windows/ or web/, by KORMIX_PLATFORM); nothing else knows which. Everything else a
// platform must define is listed in platform_contract.h.
class Platform {
public:
    virtual ~Platform() = default;

    virtual TextSink& out() = 0;
    virtual TextSink& errors() = 0;
    // Installs the handlers for the termination signals (on Windows, the console control
    // handler for Ctrl-C and console close): from now on such a signal or console close puts the
    // console back and ends the program with its status; a save in progress is finished first.
    virtual void install_termination_handlers() = 0;
    virtual DriverFiles& files() = 0;
    // The dialogue's screen: the PC colours where `when` and the environment allow them.
    virtual std::unique_ptr<Screen> dialogue_screen(ColorWhen when) = 0;
    // Answers from standard input; at a terminal or console a key wait takes one key press.
    virtual ConsoleInput& keyboard() = 0;
    // Standard input as raw bytes (a settings file given as "-"), through the same descriptor
    // the keyboard reads, with its read errors and hang-ups. None when the caller left standard
    // input closed, so that what the program reads instead (the null device) is not taken for
    // an empty file.
    virtual ByteSource* standard_input() = 0;
    // The file at `path` opened to be read from its start to its end (a settings file). None,
    // with `error` the system's error number (EISDIR for a folder), when it cannot be opened.
    virtual std::unique_ptr<ByteSource> open_input_file(const std::string& path, int& error) = 0;
};

// The exit statuses of a run ended by a termination signal or a console close, as the usage text
// gives them ("128+n ended by signal n" where signals end a run).
const char* termination_statuses();

// The platform this program was built for. Called first thing, before anything is opened.
std::unique_ptr<Platform> make_platform();

}  // namespace kormix
