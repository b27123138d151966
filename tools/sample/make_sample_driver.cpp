// Writes the bundled sample driver, with its factory settings, to the file named.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver_builder.h"

namespace {

void usage(std::FILE* to, const std::string& program) {
    std::fprintf(to,
                 "usage: %s FILE\n"
                 "       %s --help | --version\n"
                 "Writes the sample driver, with its factory settings, to FILE (replacing it).\n"
                 "A FILE whose name starts with '-' is written as ./-NAME.\n",
                 program.c_str(), program.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The name it was run by, without its folder (the installed copy has a name of its own).
    std::string program = argc > 0 ? argv[0] : "make-sample-driver";
    program.erase(0, program.find_last_of("/\\") + 1);
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0) {
        program.erase(program.size() - 4);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout, program);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program.c_str(), KORMIX_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // A word like an option is a mistake, not a name: it would leave a file called "--help".
    if (argc != 2 || argv[1][0] == '-') {
        usage(stderr, program);
        return 2;
    }
    const std::vector<uint8_t> bytes = kormix::build_sample_driver();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not write the sample driver\n", argv[1]);
        return 1;
    }
    return 0;
}
