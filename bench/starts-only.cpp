// A C++ program that only starts and ends, linked against the shared C and C++ libraries as the
// .deb's programs are: the floor under any dynamically linked C++ program's start-up, against
// which the .deb's figures are read.
#include <iostream>

int main() {
    std::cout.flush();
    return 0;
}
