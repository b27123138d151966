// --set on the built programs: the same file as the dialogue given the same answers, and every
// refusal before a byte is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_builder.h"
#include "image/driver_image.h"
#include "memory/flat_memory.h"
#include "support/program_run.h"
#include "support/resident_copy.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

// One row of the comparison: `settings` is the complete argument list for the run by name, and
// `answers` is the standard input for the run by dialogue. The rows hold at least two arguments
// because the failure messages print `settings[1]`.
struct SetCase {
    std::vector<std::string> settings;
    std::string answers;  // what an operator types for the same settings, the name first
};

// Runs the installer twice on identical drivers in separate folders, once with --set and empty
// input, once with typed answers, then compares the two files byte by byte. The dialogue run is
// the reference, so no expected bytes are spelled out here.
TEST(SetOption, WritesWhatTheDialogueWritesForTheSameAnswers) {
    // Answers follow the order of the questions: name, vector, resolution, AutoShade, colour
    // model, prompt lines, then the colour sections. In the second row two empty lines keep name
    // and vector, 6 picks the mode, 0 keeps AutoShade, and an empty line keeps the prompt lines,
    // since a 4-colour mode asks no colour model. Then y opens the screen section, where the
    // second question, the border, gets 2. After 19 empty lines y opens the palette, whose third
    // entry gets 3F. Questions left when the input ends keep what the driver holds.
    const SetCase cases[] = {
        {{"--set", "resolution=800x600"}, "\n\n5\n"},
        {{"--set", "resolution=6", "--set", "palette.2=3F", "--set", "screen.border=2"},
         "\n\n6\n0\n\ny\n\n2\n" + std::string(19, '\n') + "y\n\n\n3F\n\n"},
        {{"--set=color-model=9", "--set", "drawing.background=0", "--set", "vector=7b"},
         "\n7b\n0\n0\n1\n\n\n\ny\n0\n"},
        {{"--set", "prompt-lines=5", "--set", "autoshade=640x400"}, "\n\n0\n2\n0\n5\n"},
        // Two digits with a leading zero, as the question takes them; sizes up to five digits.
        {{"--set", "prompt-lines=07", "--set", "autoshade=0640x00400"}, "\n\n0\n2\n0\n07\n"},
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
        // Equality alone would also hold if neither run had changed anything, so the result must
        // differ from the sample too.
        EXPECT_NE(read_file(by_name.file("TARNWICK.COM")), build_sample_driver()) << c.settings[1];
        // Only the outcome is shown: what changed, then the success line.
        EXPECT_EQ(named.out.find("Enter"), std::string::npos) << named.out;
        // `rfind` with position 0 can match only at the start, so the list of changes has to be
        // the first thing printed.
        EXPECT_EQ(named.out.rfind("These settings changed:\n", 0), 0u) << named.out;
        EXPECT_NE(named.out.find("AutoCAD ADI driver was successfully modified!"),
                  std::string::npos);
    }
}

// The driver is given as "tarnwick", so this also covers a name in lower case without its
// extension. The sample holds border 1, hence the expected "1 -> 4".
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

// `named` is matched as a substring. Rows that stop at the colon, such as "--set vector:", fix
// which key is refused but leave the wording of the reason open.
struct RefusalCase {
    std::vector<std::string> args;
    std::string named;  // what the one line on standard error must name
};

TEST(SetOption, RefusesBeforeAnythingIsWritten) {
    DriverSettings older;
    // This signature makes the builder's driver one of the older kind, used by the second loop
    // below.
    older.signature = 0x6160;
    const RefusalCase cases[] = {
        {{"--set", "bogus=1"}, "--set bogus: no such setting"},
        {{"--set", "vector=7a", "--set", "vector=7b"}, "--set vector: given twice"},
        {{"--set", "prompt-lines=7x"}, "--set prompt-lines:"},
        {{"--set", "screen.border=123"}, "--set screen.border:"},
        // Numbers of more characters than the questions take, leading zeros or not.
        {{"--set", "screen.border=0007"}, "--set screen.border:"},
        {{"--set", "prompt-lines=007"}, "--set prompt-lines:"},
        {{"--set", "prompt-lines=+07"}, "--set prompt-lines:"},
        {{"--set", "vector=007"}, "--set vector:"},
        {{"--set", "palette.2=0255"}, "--set palette.2:"},
        // A menu row is its number as the menu shows it, without leading zeros.
        {{"--set", "resolution=07"}, "--set resolution:"},
        {{"--set", "resolution=0007"}, "--set resolution:"},
        {{"--set", "color-model=09"}, "--set color-model:"},
        {{"--set", "autoshade=000640x400"}, "--set autoshade:"},
        {{"--set", "resolution=8"}, "--set resolution:"},
        {{"--set", "resolution=1024x768"}, "--set resolution:"},  // two rows have that size
        {{"--set", "vector=7g"}, "--set vector:"},
        {{"--set", "palette.3=1FF"}, "--set palette.3:"},
        {{"--set", "border"}, "--set border: the key and its value are one word"},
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
        // The first newline must also be the last character, which means exactly one line. Empty
        // text would pass as well, since both sides become `npos`, so the search for `c.named`
        // before it is what proves that a message was printed.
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

// A setting that no question of the run asks is refused with the reason the dialogue gave when it
// went past that question: the mode's colours, the older kind of driver, the resident copy.
TEST(SetOption, ASettingNoQuestionAsksIsRefusedWithTheDialoguesReason) {
    enum class Driver { sample, older, two_colours, resident };
    struct Case {
        Driver driver;
        // KEY=VALUE only; the loop below puts a --set in front of each one.
        std::vector<std::string> settings;
        std::string refused;  // the key the refusal names
        std::string why;
    };
    // These reasons end up in an exact comparison of the whole message, so a change to the
    // program's wording has to be made here too.
    const std::string four = "the mode has 4 colours";
    const std::string older =
        "the driver is of the older kind, whose colour sections are not asked";
    const std::string resident = "a resident copy is active";
    // The palette rows sit on the boundary: with 4 colours the entries are 0 to 3, so palette.3 is
    // accepted and palette.4 is the one refused. 1024x768x4 adds the colour count because two menu
    // rows share the size 1024x768. In the last row the first of the two settings is the one to be
    // named.
    const Case cases[] = {
        {Driver::sample, {"resolution=6", "color-model=9"}, "color-model", four + ", not 16"},
        {Driver::sample, {"resolution=6", "palette.3=01", "palette.4=01"}, "palette.4", four},
        {Driver::sample, {"resolution=1024x768x4", "palette.15=01"}, "palette.15", four},
        {Driver::two_colours,
         {"palette.0=01"},
         "palette.0",
         "the mode has 2 colours, so the palette section asks nothing"},
        {Driver::older, {"screen.border=1"}, "screen.border", older},
        {Driver::older, {"drawing.background=1"}, "drawing.background", older},
        {Driver::older, {"palette.2=01"}, "palette.2", older},
        {Driver::older, {"resolution=2"}, "resolution", "the driver is of the older kind"},
        {Driver::older, {"autoshade=1"}, "autoshade", "the driver is of the older kind"},
        {Driver::resident, {"vector=7B"}, "vector", resident},
        {Driver::resident, {"resolution=2"}, "resolution", resident},
        {Driver::resident, {"autoshade=2"}, "autoshade", resident},
        {Driver::resident, {"prompt-lines=5", "screen.border=2"}, "prompt-lines", resident},
    };
    DriverSettings older_kind;
    older_kind.signature = 0x6160;
    DriverSettings two_colours;
    // No resolution is set in this case, so the colour count held in the driver itself decides
    // what the palette section asks.
    two_colours.resolution[field::mode_colors] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.back());
        TempFolder dir;
        // The resident case uses the sample driver as well; what sets it apart is the memory image
        // made below.
        const std::vector<uint8_t> driver = c.driver == Driver::older ? build_driver(older_kind)
                                            : c.driver == Driver::two_colours
                                                ? build_driver(two_colours)
                                                : build_sample_driver();
        write_file(dir.file("TARNWICK.COM"), driver);
        std::vector<std::string> args;
        FlatMemory memory;
        if (c.driver == Driver::resident) {
            testing::ResidentCopy active;
            // A nonzero word marks the copy as active, which is what makes the run skip the
            // questions refused here.
            active.active_word = 1;
            testing::place_resident(memory, active, driver);
            // The program works on this file, while `memory` stays untouched in the test and
            // serves as the reference for the comparison at the end.
            write_file(dir.file("memory.img"), memory.bytes());
            args = {"--memory", "memory.img"};
        }
        for (const std::string& setting : c.settings) {
            args.insert(args.end(), {"--set", setting});
        }
        const auto run =
            run_program(c.driver == Driver::resident ? KORMIX_SIM_BIN : KORMIX_INSTALL_BIN, args,
                        dir.path(), "");
        EXPECT_EQ(run.status, 2);
        const std::string program =
            c.driver == Driver::resident ? "kormix-install-sim" : "kormix-install";
        // The whole of standard error is compared, so a second message or a different key fails.
        // TARNWICK.COM appears although no argument names it, because it is the default driver
        // name.
        EXPECT_EQ(run.err, program + ": TARNWICK.COM: --set " + c.refused +
                               ": no question of this run asks for it (" + c.why +
                               "), so nothing was written (see '" + program + " --help')\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), driver);
        if (c.driver == Driver::resident) {
            EXPECT_EQ(read_file(dir.file("memory.img")), memory.bytes());
        }
    }
}

}  // namespace
}  // namespace kormix
