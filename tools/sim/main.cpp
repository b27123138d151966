// kormix-install-sim: the installer's run on a simulated PC, on the platform it was built for.
#include "platform/platform.h"
#include "simulator.h"

int main(int argc, char** argv) {
    const std::unique_ptr<kormix::Platform> platform = kormix::make_platform();
    return kormix::run_simulator_program(argc, argv, *platform);
}
