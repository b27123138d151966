// kormix-install-sim: the installer's run on a simulated PC, on the platform it was built for.
#include "run/program_start.h"
#include "simulator.h"

int main(int argc, char** argv) {
    return kormix::program_main(kormix::Program::simulator, argc, argv,
                                kormix::run_simulator_program);
}
