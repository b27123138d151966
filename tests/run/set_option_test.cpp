// --set on the built programs: the same file as the dialogue given the same answers, and every
// refusal before a byte is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_builder.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

struct SetCase {
    std::vector<std::string> settings;
    std::string answers;  // what an operator types for the same settings, the name first
};

TEST(SetOption, WritesWhatTheDialogueWritesForTheSameAnswers) {
    const SetCase cases[] = {
        {{"--set", "resolution=800x600"}, "\n\n5\n"},
        {{"--set", "resolution=6", "--set", "palette.2=3F", "--set", "screen.border=2"},
         "\n\n6\n0\n\ny\n\n2\n" + std::string(19, '\n') + "y\n\n\n3F\n\n"},
        {{"--set=color-model=9", "--set", "drawing.background=0", "--set", "vector=7b"},
         "\n7b\n0\n0\n1\n\n\n\ny\n0\n"},
        {{"--set", "prompt-lines=5", "--set", "autoshade=640x400"}, "\n\n0\n2\n0\n5\n"},
    };
    for (const SetCase& c : cases) {
        TempFolder by_name;
        TempFolder by_hand;
        write_file(by_name.file("TARNWICK.COM"), build_sample_driver());
        write_file(by_hand.file("TARNWICK.COM"), build_sample_driver());
        const auto named = run_program(KORMIX_INSTALL_BIN, c.settings, by_name.path(), "");
        const auto typed = run_program(KORMIX_INSTALL_BIN, {}, by_hand.path(), c.answers);
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(typed.status, 0);
        EXPECT_EQ(read_file(by_name.file("TARNWICK.COM")), read_file(by_hand.file("TARNWICK.COM")))
            << c.settings[1];
        EXPECT_NE(read_file(by_name.file("TARNWICK.COM")), build_sample_driver()) << c.settings[1];
        // Only the outcome is shown: what changed, then the success line.
        EXPECT_EQ(named.out.find("Enter"), std::string::npos) << named.out;
        EXPECT_EQ(named.out.rfind("These settings changed:\n", 0), 0u) << named.out;
        EXPECT_NE(named.out.find("AutoCAD ADI driver was successfully modified!"),
                  std::string::npos);
    }
}

TEST(SetOption, ADryRunNamesTheChangeAndWritesNothing) {
    TempFolder dir;
    write_file(dir.file("TARNWICK.COM"), build_sample_driver());
    const auto run = run_program(
        KORMIX_INSTALL_BIN, {"--dry-run", "--set", "screen.border=4", "tarnwick"}, dir.path(), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("screen.border:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 -> 4"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("successfully"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), build_sample_driver());
}

struct RefusalCase {
    std::vector<std::string> args;
    std::string named;  // what the one line on standard error must name
};

TEST(SetOption, RefusesBeforeAnythingIsWritten) {
    DriverSettings older;
    older.signature = 0x6160;
    const RefusalCase cases[] = {
        {{"--set", "bogus=1"}, "--set bogus: no such setting"},
        {{"--set", "vector=7a", "--set", "vector=7b"}, "--set vector: given twice"},
        {{"--set", "prompt-lines=7x"}, "--set prompt-lines:"},
        {{"--set", "screen.border=123"}, "--set screen.border:"},
        {{"--set", "resolution=8"}, "--set resolution:"},
        {{"--set", "resolution=1024x768"}, "--set resolution:"},  // two rows have that size
        {{"--set", "vector=7g"}, "--set vector:"},
        {{"--set", "palette.3=1FF"}, "--set palette.3:"},
        {{"--set", "border"}, "--set takes KEY=VALUE"},
        {{"--set", "screen.border=3", "--show"}, "--set does not go with it"},
        // Questions this run never asks.
        {{"--set", "resolution=6", "--set", "color-model=10"}, "--set color-model: no question"},
        {{"--set", "resolution=6", "--set", "palette.4=01"}, "--set palette.4: no question"},
    };
    for (const RefusalCase& c : cases) {
        TempFolder dir;
        write_file(dir.file("TARNWICK.COM"), build_sample_driver());
        const auto run = run_program(KORMIX_INSTALL_BIN, c.args, dir.path(), "");
        EXPECT_EQ(run.status, 2) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), build_sample_driver()) << c.named;
    }
    // An older driver asks no colour questions and has no AutoShade menu.
    for (const std::string setting : {"screen.cursor=2", "autoshade=1", "drawing.9=1"}) {
        TempFolder dir;
        write_file(dir.file("TARNWICK.COM"), build_driver(older));
        const auto run = run_program(KORMIX_INSTALL_BIN, {"--set", setting}, dir.path(), "");
        EXPECT_EQ(run.status, 2) << setting;
        EXPECT_NE(run.err.find("no question"), std::string::npos) << run.err;
        EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), build_driver(older)) << setting;
    }
}

}  // namespace
}  // namespace kormix
