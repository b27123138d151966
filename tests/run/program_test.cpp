// The built program, run as a user runs it: in a folder holding the sample driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_run.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::run_program;
using testing::TempFolder;

TEST(Program, RunsOnTheSampleDriverWithNoInput) {
    TempFolder dir;
    ASSERT_EQ(run_program(KORMIX_SAMPLE_BIN, {"TARNWICK.COM"}, dir.path(), "").status, 0);
    const std::vector<uint8_t> before = read_file(dir.file("TARNWICK.COM"));
    ASSERT_GT(before.size(), 4096u);
    const auto run = run_program(KORMIX_INSTALL_BIN, {}, dir.path(), "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind(std::string(77, ' ') + "\n", 0), 0u);
    EXPECT_NE(run.out.find("Enter name of driver to be modified [TARNWICK.COM ]:"),
              std::string::npos);
    EXPECT_NE(run.out.find("\nAutoCAD ADI driver was successfully modified!\n \n"),
              std::string::npos);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);  // piped: plain text only
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), before);
}

// --help is a request for the usage, not a file name; another word like an option is refused.
TEST(Program, TheSampleMakerTellsItsUsageAndWritesNoFileNamedLikeAnOption) {
    TempFolder dir;
    const auto help = run_program(KORMIX_SAMPLE_BIN, {"--help"}, dir.path(), "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: make-sample-driver FILE\n", 0), 0u) << help.out;
    const auto odd = run_program(KORMIX_SAMPLE_BIN, {"-o"}, dir.path(), "");
    EXPECT_EQ(odd.status, 2);
    EXPECT_EQ(odd.err.rfind("usage: ", 0), 0u) << odd.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Program, AMissingDriverIsAFatalStop) {
    TempFolder dir;
    const auto run = run_program(KORMIX_INSTALL_BIN, {}, dir.path(), "NOPE\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nFile NOPE.COM does not exist!\n"
                           "Please re-run this program with a different driver name.\n"),
              std::string::npos);
}

// Over the file-size limit the write fails part-way (SIGXFSZ is ignored, so it is an error and
// not an end): the bytes already written go back, and the run says so.
TEST(Program, AWriteOverTheFileSizeLimitPutsTheOldBytesBack) {
#ifndef KORMIX_PLATFORM_POSIX
    GTEST_SKIP() << "Windows has no file-size limit";
#endif
    const std::string prlimit = "/usr/bin/prlimit";
    if (::access(prlimit.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "no prlimit here";
    }
    TempFolder dir;
    ASSERT_EQ(run_program(KORMIX_SAMPLE_BIN, {"TARNWICK.COM"}, dir.path(), "").status, 0);
    const std::vector<uint8_t> before = read_file(dir.file("TARNWICK.COM"));
    // The new vector lies in the first 81 bytes, which the limit lets through. The output goes
    // through a pipe, where the limit does not apply, and the status is written after it.
    const auto run = run_program("/bin/sh",
                                 {"-c", "{ \"$0\" --fsize=81 \"$1\"; echo \"status $?\"; } | cat",
                                  prlimit, KORMIX_INSTALL_BIN},
                                 dir.path(), "\n1F\n");
    EXPECT_NE(run.out.find("status 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nDisk file I/O error, could not write file.\n"
                           "TARNWICK.COM: File too large\n"
                           "The old contents of the driver file were restored.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("successfully modified"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), before);
}

}  // namespace
}  // namespace kormix
