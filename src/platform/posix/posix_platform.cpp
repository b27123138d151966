/*
 * Joins the standard streams, the driver files and the console screens into one platform object.
 * Key waits and whole-stream reads draw on the same standard input source, so bytes taken by one
 * are gone for the other. prepare_process must run first, since it records which standard
 * descriptors were missing.
 */
#include "platform/posix/posix_platform.h"

#include <unistd.h>

#include <cstdlib>

#include "console/color_terminal_screen.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "platform/platform.h"
#include "platform/posix/descriptor_streams.h"
#include "platform/posix/posix_driver_files.h"
#include "platform/posix/terminal_input.h"
#include "platform/posix/terminal_restore.h"
#include "platform/posix/termination_signals.h"
#include "platform/process_start.h"

namespace kormix {

namespace {

class PosixPlatform : public Platform {
public:
    // The blocker is called only for files opened through open_read_write; other opens leave
    // signals alone.
    PosixPlatform() : files_(block_save_signals) {
        // At a terminal a key wait takes one key press; otherwise one byte of the answers.
        if (::isatty(STDIN_FILENO)) {
            keyboard_ = std::make_unique<TerminalInput>(in_);
        } else {
            keyboard_ = std::make_unique<StreamInput>(in_);
        }
    }

    TextSink& out() override { return out_; }
    TextSink& errors() override { return errors_; }
    void install_termination_handlers() override { end_run_on_termination_signals(); }
    DriverFiles& files() override { return files_; }

    std::unique_ptr<Screen> dialogue_screen(ColorWhen when) override {
        // The colour screen gives the terminal its own colours back when it goes.
        if (use_color(when, ::isatty(STDOUT_FILENO) != 0, std::getenv("NO_COLOR"),
                      std::getenv("TERM"))) {
            // Noted before the screen exists, hence before it can write a colour.
            terminal_restore::note_colors(STDOUT_FILENO);
            return std::make_unique<ColorTerminalScreen>(out_);
        }
        return std::make_unique<PlainStreamScreen>(out_);
    }

    ConsoleInput& keyboard() override { return *keyboard_; }
    // A descriptor closed at start now reads /dev/null, which would pass for empty input; null
    // lets the caller tell the two apart.
    ByteSource* standard_input() override { return closed_at_start(STDIN_FILENO) ? nullptr : &in_; }
    std::unique_ptr<ByteSource> open_input_file(const std::string& path, int& error) override {
        return open_file_source(path, error);
    }

private:
    FdSink out_{STDOUT_FILENO};
    FdSink errors_{STDERR_FILENO};
    PosixDriverFiles files_;
    FdByteSource in_{STDIN_FILENO};
    // Declared after in_, from which it is built, so it is destroyed first.
    std::unique_ptr<ConsoleInput> keyboard_;
};

}  // namespace

// For example, SIGTERM (15) gives 143 and SIGINT (2) gives 130.
const char* termination_statuses() {
    return "128+n ended by signal n";
}

std::unique_ptr<Platform> make_posix_platform() {
    return std::make_unique<PosixPlatform>();
}

}  // namespace kormix
