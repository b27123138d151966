/*
 * Compares text with a stored golden file or, in update mode, overwrites that file.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kormix::testing {

namespace {
std::string golden_path(const std::string& name) {
    return std::string(KORMIX_GOLDEN_DIR) + "/" + name;
}
}  // namespace

std::string read_golden(const std::string& name) {
    std::ifstream in(golden_path(name), std::ios::binary);
    // Does not stop the test: a missing file is reported and then read as empty text.
    EXPECT_TRUE(in.good()) << "missing golden file " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void expect_golden(const std::string& name, const std::string& actual) {
    // Being set is enough, whatever the value; nothing is compared in this mode.
    if (std::getenv("KORMIX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden_path(name), std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, read_golden(name)) << "golden file tests/golden/" << name;
}

}  // namespace kormix::testing
