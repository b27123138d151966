// The built kormix-install-sim, run as a program in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/program_run.h"
#include "support/resident_copy.h"
#include "support/sim_folder.h"

namespace kormix {
namespace {

using testing::memory_mismatch;
using testing::place_resident;
using testing::read_file;
using testing::ResidentCopy;
using testing::run_program;
using testing::SimFolder;
using testing::TempFolder;
using testing::write_file;

// Both paths come from macros, so the tests start the built executables and judge them by exit
// status, output and the files they leave.
const std::string sim_bin = KORMIX_SIM_BIN;
const std::string install_bin = KORMIX_INSTALL_BIN;

TEST(SimProgram, UpdatesTheResidentCopyInTheMemoryFile) {
    SimFolder pc;
    // Two empty lines answer the driver name and the vector, then the input ends; the run must
    // still finish with status 0.
    const auto outcome = run_program(sim_bin, {"--memory", "memory.img"}, pc.folder.path(), "\n\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find("There is a driver in memory - attempting to modify parameters.\n"
                               "        Configuration data has been updated.\n"),
              std::string::npos)
        << outcome.out;
    // Without --attributes there must be no markers such as {09}, and no escape sequences either.
    EXPECT_EQ(outcome.out.find('{'), std::string::npos);
    EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos);
    // memory_mismatch gives its finding as text, so comparing it with an empty string makes a
    // failure print what differed. The span listed is where the image may differ from the one
    // before the run.
    EXPECT_EQ(
        memory_mismatch(pc.before, pc.memory_after(), 0x2000, {{0x50, 0x80 + 276}}, pc.driver), "");
    // The image changes here but the driver file does not: with the questions left unanswered its
    // bytes stay as they were.
    EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), pc.driver);
}

TEST(SimProgram, AttributesGoToStandardOutputAsMarkers) {
    SimFolder pc;
    // The input is empty from the first question on, and the run is still expected to succeed.
    const auto outcome =
        run_program(sim_bin, {"--attributes", "--memory", "memory.img"}, pc.folder.path(), "");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("{09}KORMIX - AutoCAD Driver Installation Program Ver 2.01"),
              std::string::npos);
    // The {07} stands after the line end, so the change of attribute falls on the next line and
    // not on the message.
    EXPECT_NE(outcome.out.find("{0F}AutoCAD ADI driver was successfully modified!\n{07} \n"),
              std::string::npos)
        << outcome.out;
}

TEST(SimProgram, ScreenshotWritesAPictureAndLeavesTheTranscriptAsItIs) {
    SimFolder pc;
    // Each run has a folder of its own, since the first could change the driver that the second
    // would then read.
    SimFolder other;
    const auto plain = run_program(sim_bin, {}, other.folder.path(), "\n\n5\n");
    const auto pictured =
        run_program(sim_bin, {"--screenshot", "screen.svg"}, pc.folder.path(), "\n\n5\n");
    EXPECT_EQ(pictured.status, 0) << pictured.err;
    EXPECT_EQ(pictured.out, plain.out);
    const std::vector<uint8_t> svg = read_file(pc.folder.file("screen.svg"));
    const std::string text(svg.begin(), svg.end());
    // rfind with position 0 can match only at the very start, so this asks whether the file begins
    // with the XML declaration; the closing tag below shows it was written to its end.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("</svg>"), std::string::npos);

    // A picture that cannot be made is refused before the run, the driver untouched.
    const std::vector<uint8_t> driver = read_file(pc.folder.file("TARNWICK.COM"));
    // The --set gives the run something to change: had it gone ahead, the driver would no longer
    // equal the bytes read just before.
    const auto refused =
        run_program(sim_bin, {"--screenshot", "no/such/folder/screen.svg", "--set", "vector=61"},
                    pc.folder.path(), "");
    EXPECT_EQ(refused.status, 2);
    // Only the start of the message is compared, because the reason after the last colon is the
    // system's own wording.
    EXPECT_EQ(refused.err.rfind("kormix-install-sim: cannot write the picture "
                                "no/such/folder/screen.svg: ",
                                0),
              0u)
        << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), driver);
}

TEST(SimProgram, AStoppedRunLeavesTheMemoryFileAndTheDriverAsTheyWere) {
    SimFolder pc;
    // The empty line accepts the default driver and "x" is no hexadecimal vector, so the run stops
    // at its second question.
    const auto outcome =
        run_program(sim_bin, {"--memory", "memory.img"}, pc.folder.path(), "\nx\n");
    EXPECT_EQ(outcome.status, 1);
    // With no spans listed, no byte of the image may differ.
    EXPECT_EQ(memory_mismatch(pc.before, pc.memory_after(), 0x2000, {}, pc.driver), "");
    EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), pc.driver);
}

TEST(SimProgram, WithoutOptionsItIsTheInstallerWithPipedOutput) {
    struct Case {
        const char* name;
        std::string answers;
        bool with_driver;
    };
    // The first line of each answer is the driver's name and the second the vector. An empty name
    // takes TARNWICK.COM, and "tarnwick" must find the same file despite its letter case and
    // missing extension.
    const Case cases[] = {
        {"all answers empty", "", true},
        {"new vector", "\n3c\n", true},
        {"bad vector", "\nq\n", true},
        {"no driver file", "\n", false},
        {"driver named with .COM appended", "tarnwick\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both programs start from the same driver bytes in separate folders; in a shared one the
        // second would meet what the first had saved.
        TempFolder sim_folder;
        TempFolder install_folder;
        const std::vector<uint8_t> driver = build_sample_driver();
        if (c.with_driver) {
            write_file(sim_folder.file("TARNWICK.COM"), driver);
            write_file(install_folder.file("TARNWICK.COM"), driver);
        }
        const auto sim = run_program(sim_bin, {}, sim_folder.path(), c.answers);
        const auto installer = run_program(install_bin, {}, install_folder.path(), c.answers);
        // The installer's results serve as the expected ones, so a change of wording made in both
        // programs needs no edit here.
        EXPECT_EQ(sim.status, installer.status);
        EXPECT_EQ(sim.out, installer.out);
        EXPECT_EQ(sim.err, installer.err);
        if (c.with_driver) {
            EXPECT_EQ(read_file(sim_folder.file("TARNWICK.COM")),
                      read_file(install_folder.file("TARNWICK.COM")));
        }
    }
}

TEST(SimProgram, ABadInvocationSaysWhyOnOneLineAndTouchesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        long memory_size;  // the size memory.img is given; -1: a folder of that name
        const char* complaint;
    };
    // An image must hold exactly 1048576 bytes, so the sizes one below and one above are both
    // tried. The folder case looks just for the name in the message.
    const Case cases[] = {
        {"unknown option", {"--colour"}, 1048576, "unknown option '--colour'"},
        {"second operand",
         {"TARNWICK.COM", "OTHER.COM"},
         1048576,
         "unexpected second operand 'OTHER.COM'"},
        {"memory option without its file", {"--memory"}, 1048576, "--memory needs a value"},
        // The simulator never writes colour escapes, so it has no say in them.
        {"colour", {"--color=always"}, 1048576, "unknown option '--color=always'"},
        {"missing memory file", {"--memory", "absent.img"}, 1048576, "No such file"},
        {"memory file a byte short", {"--memory", "memory.img"}, 1048575, "holds 1048575 bytes"},
        {"memory file a byte long", {"--memory", "memory.img"}, 1048577, "holds 1048577 bytes"},
        {"memory file is a folder", {"--memory", "memory.img"}, -1, "memory.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::vector<uint8_t> driver = build_sample_driver();
        write_file(folder.file("TARNWICK.COM"), driver);
        std::vector<uint8_t> memory;
        if (c.memory_size < 0) {
            std::filesystem::create_directory(folder.file("memory.img"));
        } else {
            memory.resize(static_cast<size_t>(c.memory_size));
            // The image is filled with a non-zero byte, so zeros written over it would show in the
            // comparison below.
            std::fill(memory.begin(), memory.end(), 0x5A);
            write_file(folder.file("memory.img"), memory);
        }
        // Answers are supplied although none should be read; the empty output below shows that no
        // question was asked.
        const auto outcome = run_program(sim_bin, c.args, folder.path(), "\n\n");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // One newline in all, and that one at the end, means exactly one complete line.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.err.back(), '\n');
        EXPECT_NE(outcome.err.find(c.complaint), std::string::npos) << outcome.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), driver);
        if (c.memory_size >= 0) {
            EXPECT_EQ(read_file(folder.file("memory.img")), memory);
        }
    }
}

// Whatever name it is given, the picture never takes the place of the memory file or the driver:
// what can be known before the run is refused then, and the driver the dialogue chose when the
// picture is written.
TEST(SimProgram, ThePictureNeverOverwritesTheMemoryFileOrTheDriver) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string answers;
        int status;
        const char* complaint;
    };
    // The cases name one file in two ways: "./memory.img" differs from "memory.img" as text,
    // linked.svg shares the driver's data under another name, and "mydrv" leads to MYDRV.COM.
    // Comparing the names as typed would miss these.
    const Case cases[] = {
        {"the memory file",
         {"--memory", "memory.img", "--screenshot", "./memory.img"},
         "",
         2,
         "would overwrite the memory file"},
        {"the default driver",
         {"--screenshot", "TARNWICK.COM"},
         "",
         2,
         "would overwrite the driver file"},
        {"a hard link to the default driver",
         {"--screenshot", "linked.svg"},
         "",
         2,
         "would overwrite the driver file"},
        {"the driver named by the operand, found as a typed name is",
         {"--screenshot", "MYDRV.COM", "mydrv"},
         "",
         2,
         "would overwrite the driver file"},
        {"the driver named in the dialogue",
         {"--screenshot", "MYDRV.COM"},
         "mydrv\n",
         2,
         "the picture MYDRV.COM is the driver file MYDRV.COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFolder pc;
        write_file(pc.folder.file("MYDRV.COM"), pc.driver);
        // The link is made for every case, though just one names it. Writing through it would
        // change TARNWICK.COM itself, which the check below would catch.
        std::filesystem::create_hard_link(pc.folder.file("TARNWICK.COM"),
                                          pc.folder.file("linked.svg"));
        const auto outcome = run_program(sim_bin, c.args, pc.folder.path(), c.answers);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.complaint), std::string::npos) << outcome.err;
        if (c.status == 2) {
            // The output is searched for the vector question instead of being compared with
            // nothing, because in the last case the dialogue has already asked for the driver's
            // name.
            EXPECT_EQ(outcome.out.find("Input desired interrupt vector"), std::string::npos);
        }
        EXPECT_EQ(read_file(pc.folder.file("TARNWICK.COM")), pc.driver);
        EXPECT_EQ(read_file(pc.folder.file("MYDRV.COM")), pc.driver);
        EXPECT_EQ(read_file(pc.folder.file("memory.img")), pc.before.bytes());
    }
}

// Started with its standard output and error closed, the simulator must not let the memory file
// take their place and receive the dialogue.
TEST(SimProgram, ClosedStandardDescriptorsAreNotTakenByTheMemoryFile) {
#ifndef KORMIX_PLATFORM_POSIX
    GTEST_SKIP() << "the descriptors are closed by a POSIX shell";
#endif
    TempFolder folder;
    const std::vector<uint8_t> driver = build_sample_driver();
    write_file(folder.file("TARNWICK.COM"), driver);
    const std::vector<uint8_t> memory(FlatMemory::size, 0);
    write_file(folder.file("memory.img"), memory);
    // The shell takes the argument after its command string as $0, so the program's path needs no
    // quoting inside the command. ">&-" and "2>&-" close descriptors 1 and 2, and POSIX gives a
    // newly opened file the lowest free number: the memory file could become descriptor 1 and take
    // in whatever is printed.
    const auto outcome = run_program(
        "/bin/sh", {"-c", "exec \"$0\" --memory memory.img >&- 2>&-", sim_bin}, folder.path(), "");
    EXPECT_EQ(outcome.status, 0);
    // Any dialogue text that reached the image would show here as bytes other than zero.
    EXPECT_EQ(read_file(folder.file("memory.img")), memory);
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), driver);
}

TEST(SimProgram, HelpPrintsTheUsageAndRunsNothing) {
    // The folder holds no driver and the input is empty, so status 0 and a silent standard error
    // come from the help alone.
    TempFolder folder;
    const auto outcome = run_program(sim_bin, {"--help"}, folder.path(), "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("usage: kormix-install-sim [OPTION]... [DRIVER]\n", 0), 0u);
    EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace kormix
