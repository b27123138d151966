// Writes the bundled sample driver, with its factory settings, to the file named.
#include <cstdio>

#include "driver_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-driver FILE\n");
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
