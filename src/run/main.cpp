// kormix-install: configures a display driver file by dialogue, on the platform it was built for.
#include "run/program_start.h"

int main(int argc, char** argv) {
    return kormix::program_main(kormix::Program::installer, argc, argv,
                                kormix::run_installer_program);
}
