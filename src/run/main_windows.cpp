// kormix-install for Windows: configures the display driver file in the current folder.
#include <memory>

#include "console/console_attribute_screen.h"
#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "console/windows_console.h"
#include "console/windows_console_control.h"
#include "image/windows_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"

int main() {
    kormix::use_binary_standard_streams();
    kormix::FdSink out_bytes(1);
    kormix::CrLfSink out(out_bytes);
    // At a console the text has its PC colours, set as the console's own attributes; anywhere
    // else it is plain. The console gets its own attribute back when the screen goes.
    const std::unique_ptr<kormix::WindowsConsoleColors> colors =
        kormix::WindowsConsoleColors::for_standard_output();
    std::unique_ptr<kormix::Screen> screen;
    if (colors) {
        screen = std::make_unique<kormix::ConsoleAttributeScreen>(out, *colors);
        kormix::note_console_colors(colors->console(), colors->original());
    } else {
        screen = std::make_unique<kormix::PlainStreamScreen>(out);
    }
    kormix::FdByteSource in_bytes(0);
    std::unique_ptr<kormix::ConsoleInput> input;
    if (kormix::standard_input_is_console()) {
        input = std::make_unique<kormix::WindowsConsoleInput>(in_bytes);
    } else {
        input = std::make_unique<kormix::StreamInput>(in_bytes);
    }
    kormix::end_run_on_console_control();

    kormix::TextConsole console(*screen, *input);
    kormix::NoResidentMemory memory;
    kormix::WindowsDriverFiles files(kormix::hold_console_control);
    kormix::Installer run(console, memory, files);
    return kormix::run_installation(run);
}
