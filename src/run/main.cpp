// kormix-install: configures the display driver file in the current folder, by dialogue.
#include <unistd.h>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "image/posix_driver_files.h"
#include "resident/real_mode_memory.h"
#include "run/installation_run.h"

int main() {
    kormix::FdSink out(STDOUT_FILENO);
    kormix::PlainStreamScreen screen(out);
    kormix::FdByteSource in_bytes(STDIN_FILENO);
    kormix::StreamInput input(in_bytes);
    kormix::TextConsole console(screen, input);
    kormix::NoResidentMemory memory;
    kormix::PosixDriverFiles files;
    kormix::Installer run(console, memory, files);
    return kormix::run_installation(run);
}
