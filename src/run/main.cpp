// kormix-install: configures the display driver file in the current folder, by dialogue.
#include <unistd.h>

#include <memory>

#include "console/color_terminal_screen.h"
#include "console/console_input.h"
#include "console/process_start.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/terminal_input.h"
#include "console/terminal_restore.h"
#include "console/termination_signals.h"
#include "console/text_console.h"
#include "image/posix_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"

int main() {
    kormix::prepare_process();
    kormix::FdSink out(STDOUT_FILENO);
    // At a terminal the text has its PC colours; anywhere else it is plain, without a single
    // escape sequence. The colour screen gives the terminal its own colours back when it goes.
    std::unique_ptr<kormix::Screen> screen;
    if (::isatty(STDOUT_FILENO)) {
        screen = std::make_unique<kormix::ColorTerminalScreen>(out);
        kormix::terminal_restore::note_colors(STDOUT_FILENO);
    } else {
        screen = std::make_unique<kormix::PlainStreamScreen>(out);
    }
    kormix::FdByteSource in_bytes(STDIN_FILENO);
    std::unique_ptr<kormix::ConsoleInput> input;
    if (::isatty(STDIN_FILENO)) {
        input = std::make_unique<kormix::TerminalInput>(in_bytes);
    } else {
        input = std::make_unique<kormix::StreamInput>(in_bytes);
    }
    kormix::end_run_on_termination_signals();

    kormix::TextConsole console(*screen, *input);
    kormix::NoResidentMemory memory;
    kormix::PosixDriverFiles files(kormix::hold_termination_signals);
    kormix::Installer run(console, memory, files);
    return kormix::run_installation(run);
}
