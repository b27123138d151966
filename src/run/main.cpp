// kormix-install: configures a display driver file by dialogue, on the platform it was built for.
#include "platform/platform.h"
#include "run/program_start.h"

int main(int argc, char** argv) {
    const std::unique_ptr<kormix::Platform> platform = kormix::make_platform();
    return kormix::run_installer_program(argc, argv, *platform);
}
