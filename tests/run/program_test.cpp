// The built program, run as a user runs it: in a folder holding the sample driver.
#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kormix {
namespace {

using testing::command_output;
using testing::TempFolder;

TEST(Program, RunsOnTheSampleDriverWithNoInput) {
    TempFolder dir;
    int status = -1;
    command_output("cd '" + dir.path() + "' && '" KORMIX_SAMPLE_BIN "' TARNWICK.COM", &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> before = dir.read("TARNWICK.COM");
    ASSERT_GT(before.size(), 4096u);
    const std::string out =
        command_output("cd '" + dir.path() + "' && '" KORMIX_INSTALL_BIN "' </dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind(std::string(77, ' ') + "\n", 0), 0u);
    EXPECT_NE(out.find("Enter name of driver to be modified [TARNWICK.COM ]:"), std::string::npos);
    EXPECT_NE(out.find("\nAutoCAD ADI driver was successfully modified!\n \n"), std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);  // piped: plain text only
    EXPECT_EQ(dir.read("TARNWICK.COM"), before);
}

TEST(Program, AMissingDriverIsAFatalStop) {
    TempFolder dir;
    int status = -1;
    const std::string out = command_output(
        "cd '" + dir.path() + "' && printf 'NOPE\\n' | '" KORMIX_INSTALL_BIN "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("\nFile NOPE.COM does not exist!\n"
                       "Please re-run this program with a different driver name.\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kormix
