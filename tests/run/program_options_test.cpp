// The installer program's command line, end to end: the operand, the information options and
// refusals, colour, the view of the settings, the dry run and the backup.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "driver_builder.h"
#include "support/color_rig.h"
#include "support/program_run.h"
#include "support/prompt_lines_runs.h"

namespace kormix::testing {
namespace {

// Runs the built installer as a separate program in a temporary folder and judges it from outside:
// by its exit status, by what it sends to standard output and standard error, and by the bytes of
// the driver files afterwards. Each test writes driver files from build_sample_driver() or from a
// changed DriverSettings, starts the program with arguments and piped answers, then compares. The
// answers in seven_lines go with driver_with_lines(7), the file they must produce. Where a wrong
// choice of file is possible, a second driver stands by as a decoy and must keep its bytes.
const std::string install_bin = KORMIX_INSTALL_BIN;
// Used where a refusal must have the same wording from both programs, each under its own name.
const std::string sim_bin = KORMIX_SIM_BIN;

// Both files start with the same bytes, so an edit that went to the default TARNWICK.COM instead
// of the operand would show as a difference. The answers in seven_lines do not include a name, so
// the operand must use up the name question; otherwise the first answer would be taken as a name.
TEST(ProgramOperand, AnswersTheNameQuestionAndOnlyThatDriverChanges) {
    TempFolder folder;
    const std::vector<uint8_t> sample = build_sample_driver();
    write_file(folder.file("TARNWICK.COM"), sample);
    write_file(folder.file("MYDRV.COM"), sample);
    const auto with_operand = run_program(install_bin, {"MYDRV.COM"}, folder.path(), seven_lines);
    EXPECT_EQ(with_operand.status, 0) << with_operand.err;
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), sample);
    EXPECT_EQ(read_file(folder.file("MYDRV.COM")), driver_with_lines(7));

    // The same run with the name typed shows the same, but for the name after the prompt.
    write_file(folder.file("MYDRV.COM"), sample);
    // The driver was written back to the sample just before, because the first run left it with 7
    // prompt lines. Both runs must start from equal bytes for their transcripts to be comparable.
    const auto typed = run_program(install_bin, {}, folder.path(), "MYDRV.COM\n" + seven_lines);
    EXPECT_EQ(read_file(folder.file("MYDRV.COM")), driver_with_lines(7));
    // Piped input is not echoed, so the typed run's output has nothing after the name prompt,
    // while the operand run prints the name and a line break there. Inserting that text turns the
    // one transcript into the other.
    std::string expected = typed.out;
    const size_t at = expected.find(name_prompt);
    // Has to stop the test: npos plus the prompt's length wraps round to a small position, and the
    // insert below would quietly go to the wrong place.
    ASSERT_NE(at, std::string::npos);
    expected.insert(at + name_prompt.size(), "MYDRV.COM\n");
    EXPECT_EQ(with_operand.out, expected);
}

// The program runs in work/ and the operand points to drivers/, so the lookup has to search the
// operand's folder and not the current one. The default driver in work/ is the decoy.
TEST(ProgramOperand, IsLookedUpAsATypedNameIsInItsOwnFolder) {
    struct Case {
        const char* operand;
        const char* file;  // under drivers/, beside the folder the program runs in
    };
    // The last row has a file without an extension: the name as given must be tried, or the lookup
    // for plain.COM alone would find nothing.
    const Case cases[] = {
        {"../drivers/mydrv", "MYDRV.COM"},      // .COM added, letter case ignored
        {"../drivers/MyDrv.com", "MYDRV.COM"},  // letter case ignored
        {"../drivers/plain", "plain"},          // found as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        TempFolder folder;
        std::filesystem::create_directory(folder.file("drivers"));
        std::filesystem::create_directory(folder.file("work"));
        write_file(folder.file("drivers/") + c.file, build_sample_driver());
        write_file(folder.file("work/TARNWICK.COM"), build_sample_driver());
        const auto outcome =
            run_program(install_bin, {c.operand}, folder.file("work"), seven_lines);
        EXPECT_EQ(outcome.status, 0) << outcome.out;
        EXPECT_EQ(read_file(folder.file("drivers/") + c.file), driver_with_lines(7));
        EXPECT_EQ(read_file(folder.file("work/TARNWICK.COM")), build_sample_driver());
    }
}

// The name is repeated after the prompt as given, while the message has the extension that was
// added: nothere becomes nothere.COM. A name that is not found must not fall back to the default
// driver, which is why TARNWICK.COM is there and is compared at the end.
TEST(ProgramOperand, AMissingDriverStopsWithTheDialoguesMessage) {
    TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), build_sample_driver());
    const auto outcome = run_program(install_bin, {"nothere"}, folder.path(), "");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find(name_prompt + "nothere\n\nFile nothere.COM does not exist!\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
}

TEST(ProgramArguments, InformOrRefuseWithoutTouchingTheDriver) {
    struct Case {
        std::vector<std::string> args;
        // 0 for information that was asked for, 2 for a command line that is refused. A driver
        // that cannot be used gives 1 in the other tests.
        int status;
        const char* out;  // the start of standard output; standard error is then empty
        const char* err;  // part of the one line on standard error; standard output then empty
    };
    // Each row sets exactly one of out and err, and the loop picks its checks by whether out is
    // null. A row with both null would pass a null pointer to find().
    const Case cases[] = {
        {{"--help"}, 0, "usage: kormix-install [OPTION]... [DRIVER]\n", nullptr},
        {{"-h", "TARNWICK.COM"}, 0, "usage: kormix-install", nullptr},
        {{"--version"}, 0, "kormix-install 2.", nullptr},
        {{"-V"}, 0, "kormix-install 2.", nullptr},
        {{"--bogus"}, 2, nullptr, "unknown option '--bogus'"},
        {{"TARNWICK.COM", "OTHER.COM"}, 2, nullptr, "unexpected second operand 'OTHER.COM'"},
        {{"--color"}, 2, nullptr, "--color needs a value"},
        {{"--color=rainbow"}, 2, nullptr, "not 'rainbow'"},
        {{"--json"}, 2, nullptr, "--json needs --show"},
        {{"--show", "--dry-run"}, 2, nullptr, "--dry-run does not go with it"},
        {{"--show", "--backup"}, 2, nullptr, "--backup does not go with it"},
        {{"--backup", "TARNWICK.bak"}, 2, nullptr, "extension .BAK"},
        // A script's empty "$f" must not edit the default driver.
        {{"--set", "prompt-lines=4", ""}, 2, nullptr, "the DRIVER operand is empty"},
        {{""}, 2, nullptr, "the DRIVER operand is empty"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& arg : c.args) {
            trace += arg + " ";
        }
        SCOPED_TRACE(trace);
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        // This file is also the operand of one row. A backup takes the driver's name with the
        // extension .BAK, so for TARNWICK.bak the two names would differ in letter case only, and
        // be one file where case is ignored. The three bytes show that the refusal comes before
        // any write.
        write_file(folder.file("TARNWICK.bak"), {1, 2, 3});
        // Valid answers are supplied on purpose: a run that wrongly went on into the dialogue
        // would then change the driver and be caught below, instead of merely running out of
        // input.
        const auto outcome = run_program(install_bin, c.args, folder.path(), seven_lines);
        EXPECT_EQ(outcome.status, c.status);
        if (c.out) {
            // rfind with position 0 can match only at the start, so a result of 0 means "begins
            // with".
            EXPECT_EQ(outcome.out.rfind(c.out, 0), 0u) << outcome.out;
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.out, "");
            EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.rfind("kormix-install: ", 0), 0u) << outcome.err;
            EXPECT_NE(outcome.err.find("--help"), std::string::npos);
            // The first line break is also the last character, so the message is exactly one line.
            // With empty text both sides would be npos and this would hold, but the checks above
            // have already failed by then.
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        }
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
        EXPECT_EQ(read_file(folder.file("TARNWICK.bak")), (std::vector<uint8_t>{1, 2, 3}));
    }
}

// The banner as the colour screen sends it.
const std::string banner_in_color = "\x1b[0;94;40mKORMIX";

// Standard output is a pipe in these runs, so auto must come out the same as never. The rows also
// use both spellings of the option, with the value after an equals sign and as the next argument.
TEST(ProgramColor, IntoAPipeOnlyWhenAskedFor) {
    struct Case {
        std::vector<std::string> args;
        bool colored;
    };
    const Case cases[] = {{{}, false},
                          {{"--color=never"}, false},
                          {{"--color=auto"}, false},
                          {{"--color", "always"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no option" : c.args.back());
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        // With empty input the dialogue takes its default at each question, so the run reaches its
        // normal end with status 0.
        const auto outcome = run_program(install_bin, c.args, folder.path(), "");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.find(banner_in_color) != std::string::npos, c.colored);
        // Stricter than the banner check: an uncoloured run may not contain even one escape byte,
        // whatever sequence it belongs to.
        EXPECT_EQ(outcome.out.find('\x1b') != std::string::npos, c.colored);
        // The terminal's own colours come back at the end.
        if (c.colored) {
            // The reset sequence is four bytes long, and nothing may follow it, or later text
            // would be printed after the reset.
            EXPECT_EQ(outcome.out.substr(outcome.out.size() - 4), "\x1b[0m");
        }
    }
}

// Puts the driver in a folder of its own, runs --show --json on it and returns the parsed output.
// It also checks on each call that showing left the file as it was and standard error empty. The
// checks do not stop the run, so output that is not JSON makes parse() throw, which fails the
// calling test.
nlohmann::json show_json(const std::vector<uint8_t>& driver, const std::string& name = "X.COM") {
    TempFolder folder;
    write_file(folder.file(name), driver);
    const auto outcome = run_program(install_bin, {"--show", "--json", name}, folder.path(), "");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read_file(folder.file(name)), driver);
    return nlohmann::json::parse(outcome.out);
}

// Changes one byte in several sections of the file and looks for each value under its key, so that
// an offset wrong by one would read a neighbouring byte. The colour table starts at 0x80: entry 16
// is the graphics background, entry 18 the drawing background, and drawing colour n is entry 18 +
// n, so colour 37 is at 0x80 + 55 = 0xB7.
TEST(ProgramShow, PrintsTheSettingsAsTheFileHoldsThem) {
    std::vector<uint8_t> driver = build_sample_driver();
    driver[0x40] = 0x5B;               // the vector
    driver[prompt_lines_offset] = 11;  // command prompt lines
    driver[0x1A0 + 9] = 0x2C;          // palette register 9
    driver[0x80 + 18 + 37] = 13;       // drawing colour 37
    driver[0x64 + 1] = 4;              // the cursor colour
    const nlohmann::json json = show_json(driver);
    EXPECT_EQ(json["format"], 1);
    EXPECT_EQ(json["driver"], "X.COM");
    // The signature word is stored low byte first, so 0x4032 is byte 32H at offset 4 and byte 40H
    // at offset 5.
    EXPECT_EQ(json["facts"]["signature"], 0x4032);
    EXPECT_EQ(json["facts"]["kind"], "current");
    EXPECT_EQ(json["vector"], 0x5B);
    EXPECT_EQ(json["resolution"],
              nlohmann::json({{"row", 1}, {"width", 640}, {"height", 480}, {"colors", 16}}));
    EXPECT_EQ(json["autoshade"],
              nlohmann::json({{"row", 1}, {"width", 320}, {"height", 200}, {"colors", 256}}));
    EXPECT_EQ(json["color-model"], 10);
    EXPECT_EQ(json["prompt-lines"], 11);
    EXPECT_EQ(json["screen"]["cursor"], 4);
    EXPECT_EQ(json["screen"]["graphics-background"], driver[0x80 + 16]);
    EXPECT_EQ(json["palette"][9], 0x2C);
    EXPECT_EQ(json["drawing"]["37"], 13);
    EXPECT_EQ(json["drawing"]["background"], driver[0x80 + 18]);
    // The same members for every driver, the sections whole.
    EXPECT_EQ(json.size(), 11u);
    EXPECT_EQ(json["screen"].size(), 21u);
    EXPECT_EQ(json["palette"].size(), 16u);
    // The background and the colours 1 to 255. There is no member "0", as colour 0 is the one
    // named background.
    EXPECT_EQ(json["drawing"].size(), 256u);

    // The text: one KEY=VALUE a line in the form --set takes, the facts as comments.
    TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), driver);
    const auto text = run_program(install_bin, {"--show"}, folder.path(), "");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.rfind("# TARNWICK.COM: current kind (signature 4032H)\n", 0), 0u)
        << text.out;
    // The line break before each key ties it to the start of a line. The vector and the palette
    // values are in hexadecimal, as 5B and 2C, and the colours in decimal, while the JSON above
    // holds them all as plain numbers.
    for (const char* line : {"\nvector=5B\n", "\nresolution=640x480x16\n", "\nautoshade=320x200\n",
                             "\ncolor-model=10\n", "\nprompt-lines=11\n", "\nscreen.cursor=4\n",
                             "\npalette.9=2C\n", "\ndrawing.37=13\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
    }
    size_t settings = 0;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        // An empty line would count as a setting, since line[0] of an empty string is the null
        // character, so a stray blank line breaks the total too.
        settings += line[0] == '#' ? 0 : 1;
    }
    // Vector, resolution, autoshade, colour model and prompt lines make 5. Then come 21 screen
    // colours, 16 palette registers, the drawing background and 255 drawing colours, 298 in all.
    EXPECT_EQ(settings, 5u + 21 + 16 + 1 + 255);
}

TEST(ProgramShow, GivesEachKindAndModeWhatItsDialogueShows) {
    // In 4-colour mode the dialogue works with indexes 0 to 3, not with the stored values. Index 2
    // belongs to stored colour 12 and to palette register 4. A stored value that has no index, as
    // 7 here, is shown as text in brackets, so that it is neither lost nor mistaken for an index.
    DriverSettings four = color_driver(4);
    four.colors[16] = 12;
    four.colors[15] = 7;  // the text background: no value the 4-colour prompt gives
    const nlohmann::json four_json = show_json(build_driver(four));
    EXPECT_TRUE(four_json["color-model"].is_null());
    EXPECT_EQ(four_json["palette"].size(), 4u);
    EXPECT_EQ(four_json["palette"][2], four.palette[4]);
    EXPECT_EQ(four_json["screen"]["graphics-background"], 2);  // stored 12, shown as index 2
    EXPECT_EQ(four_json["screen"]["text-background"], "[7]");

    DriverSettings release_9;
    // The colour model is told from the drawing colours: with colour n holding n % 16, as 37
    // holding 5, it is reported as 9. The loop starts at 1 and so leaves entry 18, the background,
    // at its default.
    for (int n = 1; n < 256; ++n) {
        release_9.colors[18 + static_cast<size_t>(n)] = static_cast<uint8_t>(n % 16);
    }
    EXPECT_EQ(show_json(build_driver(release_9))["color-model"], 9);

    DriverSettings older;
    older.signature = 0x6160;
    const nlohmann::json older_json = show_json(build_driver(older));
    // An older driver still has all 11 members. The sections checked below are null rather than
    // left out, so a reader of the JSON can rely on the keys.
    EXPECT_EQ(older_json.size(), 11u);
    EXPECT_EQ(older_json["facts"]["kind"], "older");
    EXPECT_EQ(older_json["facts"]["signature"], 0x6160);
    EXPECT_EQ(older_json["prompt-lines"], 3);
    for (const char* member : {"resolution", "autoshade", "screen", "palette", "drawing"}) {
        EXPECT_TRUE(older_json[member].is_null()) << member;
    }
}

// Outside the dialogue the message names the program and the file, so that in a loop over many
// drivers the one that failed can be told; a file that is no driver also gets what was found
// where the signature belongs. The plain dialogue's own text stays as it was.
TEST(ProgramShow, ARefusedDriverGetsTheDialoguesMessageAfterTheProgramAndTheFile) {
    struct Case {
        const char* name;
        std::vector<uint8_t> driver;  // empty: no file
        const char* message;
        const char* found;  // the second line, after the program and the file; none when null
    };
    DriverSettings damaged;
    damaged.palette_pointer = 0x1200;  // past the end of the file
    // Only the two signature bytes differ from a good driver, so the refusal can come from nothing
    // else. Bytes 40H and 32H read low byte first give 3240H, the number in the expected text.
    std::vector<uint8_t> not_a_driver = build_sample_driver();
    not_a_driver[4] = 0x40;  // the current kind's word with its bytes swapped
    not_a_driver[5] = 0x32;
    // The five-byte and six-byte rows stand on either side of the limit: the signature takes bytes
    // 4 and 5, so six bytes are the fewest that hold it. In the first row X.COM is not found as
    // given, so .COM is added and the message names X.COM.COM.
    const Case cases[] = {
        {"missing",
         {},
         "X.COM: File X.COM.COM does not exist!\nPlease re-run this program with a different "
         "driver "
         "name.\n",
         nullptr},
        {"not a driver", not_a_driver, "X.COM: This is not a current QMT file.\n",
         "X.COM: its signature word (bytes 4 and 5, low byte first) reads 3240H, where a driver "
         "of this program holds 4032H (the current kind) or 6160H (the older kind)\n"},
        {"too short for a signature",
         {0xB4, 0x09, 0xCD, 0x21, 0x40},
         "X.COM: This is not a current QMT file.\n",
         "X.COM: it holds 5 bytes, too few for the signature word at bytes 4 and 5, which in a "
         "driver of this program is 4032H (the current kind) or 6160H (the older kind)\n"},
        {"six bytes, the signature's whole",
         {0xB4, 0x09, 0xCD, 0x21, 0x40, 0x32},
         "X.COM: This is not a current QMT file.\n",
         "X.COM: its signature word (bytes 4 and 5, low byte first) reads 3240H, where a driver "
         "of this program holds 4032H (the current kind) or 6160H (the older kind)\n"},
        {"damaged", build_driver(damaged),
         "X.COM: Driver file is damaged: its settings lie outside the file.\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (!c.driver.empty()) {
            write_file(folder.file("X.COM"), c.driver);
        }
        // Puts the program's name before the message and again before the second line when there
        // is one. Both texts end in a line break, so the result is the whole of standard error and
        // can be compared for equality.
        const auto said = [&c](const std::string& program) {
            return program + ": " + c.message + (c.found ? program + ": " + c.found : "");
        };
        const auto outcome = run_program(install_bin, {"--show", "X.COM"}, folder.path(), "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, said("kormix-install"));
        // Takes the other way past the dialogue, --set instead of --show, and the other program.
        // The refusal must be the same but for the program's name.
        const auto named = run_program(sim_bin, {"--set", "vector=7B", "X.COM"}, folder.path(), "");
        EXPECT_EQ(named.status, 1);
        EXPECT_EQ(named.err, said("kormix-install-sim"));
        // The plain dialogue's transcript keeps the message as it was, after a line break.
        const auto plain = run_program(install_bin, {"X.COM"}, folder.path(), "");
        EXPECT_EQ(plain.status, 1);
        // Drops the file name from the expected message by starting after its first space: "X.COM:
        // This is" becomes "This is". Each message in the table therefore has to begin with the
        // file name, a colon and a space.
        EXPECT_NE(plain.out.find(std::string("\n") + (std::strchr(c.message, ' ') + 1)),
                  std::string::npos)
            << plain.out;
        EXPECT_EQ(plain.out.find("kormix-install"), std::string::npos) << plain.out;
        EXPECT_EQ(plain.out.find("signature word"), std::string::npos) << plain.out;
        EXPECT_EQ(plain.err, "");
        // The first row never wrote a file, so there is nothing to compare.
        if (!c.driver.empty()) {
            EXPECT_EQ(read_file(folder.file("X.COM")), c.driver);
        }
    }
}

TEST(ProgramDryRun, WritesNothingAndNamesEachChange) {
    TempFolder folder;
    const std::vector<uint8_t> sample = build_sample_driver();
    write_file(folder.file("TARNWICK.COM"), sample);
    // 800 x 600, AutoShade 640 x 400, 4 prompt lines, palette register 0 set to 3F.
    const std::string answers = "\n\n5\n2\n\n4\nN\nY\n3F\n" + std::string(15, '\n') + "N\n";
    // The first empty line accepts the default name, and later ones keep the setting asked about.
    // After 3F for palette register 0, 15 empty lines keep registers 1 to 15. Four settings change
    // in all, and the summary must list those four and no others.
    const auto outcome = run_program(install_bin, {"--dry-run"}, folder.path(), answers);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), sample);
    EXPECT_EQ(outcome.out.find("successfully modified"), std::string::npos);
    const std::string summary =
        "\nDry run: nothing was written to TARNWICK.COM.\n"
        "These settings would have changed:\n"
        "    resolution:                 640 x 480 by  16 colors -> 800 x 600 by  16 colors\n"
        "    autoshade:                  320 x 200 by 256 colors -> 640 x 400 by 256 colors\n"
        "    prompt-lines:               3 -> 4\n"
        "    palette.0:                  00H -> 3FH\n";
    // Stops the test if the output is shorter than the summary: the subtraction below would wrap
    // round, and substr() would throw.
    ASSERT_GE(outcome.out.size(), summary.size());
    // Compares the tail of the output, so nothing may be printed after the summary.
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - summary.size()), summary) << outcome.out;

    // Uses the same file again, which still holds the sample because the first run wrote nothing.
    // Empty input keeps every setting, and the summary then has one sentence in place of a list.
    const auto unchanged = run_program(install_bin, {"--dry-run"}, folder.path(), "");
    EXPECT_EQ(unchanged.status, 0);
    EXPECT_NE(unchanged.out.find("nothing was written to TARNWICK.COM.\nNo setting would have "
                                 "changed.\n"),
              std::string::npos)
        << unchanged.out;
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), sample);
}

// The line names the file that was found, in its folder's letter case, on every platform.
TEST(ProgramDryRun, NamesTheDriverAsFound) {
    struct Case {
        const char* operand;
        const char* named;
    };
    // The folder part stays as typed and only the file's own name takes the letter case found.
    // Where the file system ignores case, the typed spelling would open the file as well, so
    // printing the name that was tried would give tarnwick.COM and fail here.
    const Case cases[] = {
        {"tarnwick", "TARNWICK.COM"},
        {"Tarnwick.Com", "TARNWICK.COM"},
        {"../drivers/mydrv", "../drivers/MYDRV.COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        TempFolder folder;
        std::filesystem::create_directory(folder.file("drivers"));
        std::filesystem::create_directory(folder.file("work"));
        write_file(folder.file("drivers/MYDRV.COM"), build_sample_driver());
        write_file(folder.file("work/TARNWICK.COM"), build_sample_driver());
        const auto outcome =
            run_program(install_bin, {"--dry-run", c.operand}, folder.file("work"), "");
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find(std::string("\nDry run: nothing was written to ") + c.named +
                                   ".\nNo setting would have changed.\n"),
                  std::string::npos)
            << outcome.out;
    }
}

TEST(ProgramBackup, KeepsTheWholeOriginalBesideTheDriver) {
    struct Case {
        const char* driver;
        const char* backup;
    };
    // Only the last extension is replaced, so my.drv.com gives my.drv.BAK, and a name without one
    // gets .BAK added. The rest of the name keeps its letter case.
    const Case cases[] = {
        {"TARNWICK.COM", "TARNWICK.BAK"}, {"mydrv", "mydrv.BAK"}, {"my.drv.com", "my.drv.BAK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        TempFolder folder;
        DriverSettings long_file;
        // The last 904 bytes lie beyond what is read for editing. They must still reach the
        // backup, and must also survive in the driver when it is saved.
        long_file.file_length = 5000;  // past the 4096 bytes the installer reads
        const std::vector<uint8_t> original = build_driver(long_file);
        write_file(folder.file(c.driver), original);
        write_file(folder.file(c.backup), {9, 9, 9});  // an earlier backup gives way
        const auto outcome =
            run_program(install_bin, {"--backup", c.driver}, folder.path(), seven_lines);
        EXPECT_EQ(outcome.status, 0) << outcome.out;
        EXPECT_EQ(read_file(folder.file(c.backup)), original);
        // The expected driver is made from this longer file, with the prompt-lines byte as its
        // only change, because driver_with_lines(7) describes the sample driver.
        std::vector<uint8_t> saved = original;
        saved[prompt_lines_offset] = 7;
        EXPECT_EQ(read_file(folder.file(c.driver)), saved);
        // Nothing else is left in the folder: no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

}  // namespace
}  // namespace kormix::testing
