// --settings on the built programs: what --show prints carried to another driver, the refusals
// naming the file's line, and a run by name that changes nothing writing nothing.
#include "run/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/color_rig.h"
#include "support/program_run.h"
#include "support/random_settings.h"
#include "support/resident_copy.h"

namespace kormix::testing {
namespace {

namespace fs = std::filesystem;

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string sim_bin = KORMIX_SIM_BIN;
const std::string unchanged_line = "No setting changed; the driver file was not written.\n";

void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// ASCII `text` as UTF-16, little- or big-endian, with or without its byte-order mark.
std::string utf16(const std::string& text, bool little, bool marked) {
    std::string wide = marked ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char c : text) {
        wide += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return wide;
}

// A time long past, so that any write shows in the modification time.
// Whole seconds, which every file system keeps as given (Windows keeps 100 ns ticks).
const fs::file_time_type long_ago = std::chrono::time_point_cast<fs::file_time_type::duration>(
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                             std::chrono::hours(24 * 400)));

TEST(SettingsFile, CarriesWhatShowPrintsToAFreshCopyAsTextAndAsJson) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "text");
        TempFolder folder;
        write_file(folder.file("OLD.COM"), build_sample_driver());
        write_file(folder.file("NEW.COM"), build_sample_driver());
        const auto changed = run_program(install_bin,
                                         {"--set", "resolution=800x600", "--set", "palette.1=3F",
                                          "--set", "drawing.5=9", "--set", "vector=61", "OLD.COM"},
                                         folder.path(), "");
        ASSERT_EQ(changed.status, 0) << changed.err;
        std::vector<std::string> show = {"--show", "OLD.COM"};
        if (json) {
            show.insert(show.begin(), "--json");
        }
        const auto shown = run_program(install_bin, show, folder.path(), "");
        ASSERT_EQ(shown.status, 0) << shown.err;
        // Through a file, and through standard input.
        write_text(folder.file("my.conf"), shown.out);
        const auto carried =
            run_program(install_bin, {"--settings", "my.conf", "NEW.COM"}, folder.path(), "");
        EXPECT_EQ(carried.status, 0) << carried.err;
        EXPECT_EQ(read_file(folder.file("NEW.COM")), read_file(folder.file("OLD.COM")));
        EXPECT_EQ(carried.out.rfind("These settings changed:\n", 0), 0u) << carried.out;
        write_file(folder.file("NEW.COM"), build_sample_driver());
        const auto piped =
            run_program(install_bin, {"--settings", "-", "NEW.COM"}, folder.path(), shown.out);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(read_file(folder.file("NEW.COM")), read_file(folder.file("OLD.COM")));
    }
}

TEST(SettingsFile, TakesCommentsBlanksAndAlignedValuesAndASetWinsForItsKey) {
    TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), build_sample_driver());
    write_text(folder.file("my.conf"),
               "# carried\r\n\n   vector =   7B  \r\nprompt-lines=5\n\t\n# end\n");
    const auto run = run_program(install_bin, {"--settings", "my.conf", "--set", "vector=60"},
                                 folder.path(), "");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> expected = build_sample_driver();
    expected[0x40] = 0x60;  // the vector: --set's, not the file's
    expected[0x62] = 5;     // the prompt lines
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), expected);
}

struct FileRefusal {
    std::string file;                 // the settings file's text
    std::vector<uint8_t> driver;      // the driver it is applied to
    std::string said;                 // what the one line on standard error must hold
    std::vector<std::string> more{};  // other arguments
};

TEST(SettingsFile, RefusesNamingTheLineAndWritesNothing) {
    const std::vector<uint8_t> sample = build_sample_driver();
    const std::vector<uint8_t> four = build_driver(color_driver(4));
    const FileRefusal cases[] = {
        {"vector=7A\n\nscreen.boarder=4\n", sample, "my.conf:3: screen.boarder: no such setting"},
        {"# x\nvector=7G\n", sample, "my.conf:2: vector: one or two hexadecimal digits"},
        {"vector=7A\nborder 4\n", sample, "my.conf:2: takes KEY=VALUE, not 'border 4'"},
        // A long line is quoted by its first 40 characters.
        {"vector=7A\n" + std::string(40, 'x') + "y\n", sample,
         "my.conf:2: takes KEY=VALUE, not '" + std::string(40, 'x') + "...'"},
        {"vector=7A\nvector=7B\n", sample, "my.conf:2: vector: given twice (first at my.conf:1)"},
        {"signature=4032\n", sample, "my.conf:1: signature: a fact of the driver"},
        {"screen.boarder=[7]\n", sample, "my.conf:1: screen.boarder: no such setting"},
        // The 4-colour mode asks no colour model, and has four palette entries.
        {"color-model=10\n", four, "my.conf:1: color-model: no question of this run asks"},
        {"palette.7=01\n", four, "my.conf:1: palette.7: no question of this run asks"},
        // A value no answer gives, on a driver that does not hold it.
        {"screen.border=[7]\n", sample,
         "my.conf:1: screen.border: once the questions are over this driver holds 1, not [7], a "
         "value no answer gives"},
        // The JSON's settings are named by the file alone.
        {"{\"format\": 1, \"screen\": {\"border\": \"[7]\"}}", sample,
         "my.conf: screen.border: once the questions are over this driver holds 1, not [7]"},
        // The 4-colour prompt takes 6 as 2: the driver would not hold what the file asks.
        {"screen.border=6\n", four,
         "my.conf:1: screen.border: once the questions are over this driver holds 2, not 6 (the "
         "4-colour mode takes a colour as 0 to 3)"},
        // The drawing background, asked later, sets the graphics background too.
        {"screen.graphics-background=3\ndrawing.background=5\n", sample,
         "my.conf:1: screen.graphics-background: once the questions are over this driver holds "
         "5, not 3 (the graphics and drawing backgrounds are kept equal)"},
        {"{\"format\": 2}", sample, "my.conf: format: this program reads format 1"},
        {"{\"format\": 1, \"palette\": [300]}", sample, "my.conf: palette.0: 0 to 255, not 300"},
        {"{\"format\": 1, \"screen\": {\"boarder\": 4}}", sample,
         "my.conf: screen.boarder: no such setting"},
        {" {\"format\": 1,", sample,
         "my.conf: not JSON that can be read: at line 1, column 15, unexpected end of input"},
        {"vector=7B\n",
         sample,
         "--show writes nothing, so --settings does not go with it",
         {"--show"}},
        {"vector=7B\n",
         sample,
         "--settings: none.conf: No such file or directory",
         {"--settings", "none.conf"}},
        {"vector=7B\n", sample, "--settings: .: is a folder", {"--settings", "."}},
        // What the file holds is quoted printable.
        {"screen.border=[\x1b[2J]\n", sample, "this driver holds 1, not [?[2J]"},
        // The JSON is as strict as the text: one value per key, one object, the types it is
        // written with.
        {"{\"format\": 1, \"vector\": 97, \"vector\": 98}", sample, "my.conf: vector: given twice"},
        {"{\"format\": 1, \"format\": 1}", sample, "my.conf: format: given twice"},
        {"{\"format\": 1, \"screen\": {\"border\": 1, \"border\": 2}}", sample,
         "my.conf: screen.border: given twice"},
        {std::string("{\"format\": 1}") + '\0' + "{\"vector\": 98}", sample,
         "my.conf:1: holds a NUL byte, which no text does"},
        {"{\"format\": 1}\n{\"vector\": 98}", sample,
         "my.conf: not JSON that can be read: at line 2, column 1, unexpected '{' (expected end "
         "of input)"},
        // A number too large for any double: the library's tag is left out of its words.
        {"{\"format\": 1, \"screen\": {\"border\": 1e400}}", sample,
         "my.conf: not JSON that can be read: number overflow parsing '1e400'"},
        // The parser's reason is cut short at 40 characters, then where it stopped.
        {"{\"format\": 1, \"screens\": \"\t\"}", sample,
         "my.conf: not JSON that can be read: at line 1, column 27, invalid string: control "
         "character U+0009... at '\"<U+0009>'"},
        {"{\"format\": 1} x", sample,
         "my.conf: not JSON that can be read: at line 1, column 15, invalid literal at '1} x'"},
        {"{\"format\": 1.0}", sample, "my.conf: format: this program reads format 1"},
        {"{\"format\": 1e0}", sample, "my.conf: format: this program reads format 1"},
        {"{\"format\": \"1\"}", sample, "my.conf: format: this program reads format 1"},
        {"{\"vector\": 97}", sample, "my.conf: format: this program reads format 1"},
        {"{\"format\": 1, \"vector\": \"97\"}", sample,
         "my.conf: vector: a number (a text only for a value held, in brackets), not the text "
         "\"97\""},
        {"{\"format\": 1, \"screen\": {\"border\": true}}", sample,
         "my.conf: screen.border: a number (a text only for a value held, in brackets), not true"},
        {"{\"format\": 1, \"palette\": [[1]]}", sample,
         "my.conf: palette.0: a number (a text only for a value held, in brackets), not an array"},
        {"{\"format\": 1, \"vector\": 18446744073709551616}", sample,
         "my.conf: vector: a whole number, not 18446744073709551616"},
        {"{\"format\": 1, \"palette\": [255, 256]}", sample,
         "my.conf: palette.1: 0 to 255, not 256"},
        {"{\"format\": 1, \"prompt-lines\": 5.0}", sample,
         "my.conf: prompt-lines: a whole number, not 5.0"},
        // A fraction in an array is named by its place there, and written as the file has it.
        {"{\"format\": 1, \"palette\": [1, 5.10]}", sample,
         "my.conf: palette.1: a whole number, not 5.10"},
        // A reader's message of no place is shown up to 80 characters.
        {"{\"format\": 1, \"vector\": 1e" + std::string(100, '9') + "}", sample,
         "not JSON that can be read: number overflow parsing '1e" + std::string(53, '9') + "... ("},
        // The bytes the reader stopped at are shown up to 30 characters.
        {"{\"format\": 1, \"driver\": \"" + std::string(60, 'a'), sample,
         "invalid string: missing closing quote at '\"" + std::string(28, 'a') + "... ("},
        // A reason is shown up to 120 characters.
        {"{\"format\": 1, \"vector\": 1." + std::string(200, '0') + "}", sample,
         "my.conf: vector: a whole number, not 1." + std::string(98, '0') + "... ("},
        {"{\"format\": 1, \"resolution\": {\"row\": \"1\"}}", sample,
         "my.conf: resolution.row: a row of the menu, or null, not the text \"1\""},
        {"{\"format\": 1, \"resolution\": {\"row\": 1, \"size\": 3}}", sample,
         "my.conf: resolution.size: no such member"},
        {"{\"format\": 1, \"resolution\": {\"row\": null, \"width\": 640}}", sample,
         "my.conf: resolution.height: the height of the mode held, not null"},
        {"{\"format\": 1, \"driver\": 7}", sample,
         "my.conf: driver: the driver's name as a text, not 7"},
        {"{\"format\": 1, \"facts\": []}", sample, "my.conf: facts: an object, not an array"},
        {"{\"format\": 1, \"screen\": [4]}", sample, "my.conf: screen: an object, not an array"},
        {"{\"format\": 1, \"kind\": \"older\"}", sample, "my.conf: kind: a fact of the driver"},
        // Far deeper than the format's three levels; the depth is refused before any of it is
        // built, so it cannot exhaust the stack.
        {"{\"format\": 1, \"vector\": " + std::string(80000, '[') + std::string(80000, ']') + "}",
         sample, "my.conf: nested deeper than 32 levels"},
        // Text in other encodings is named, never shown as question marks.
        {utf16("vector=7B\n", true, true), sample,
         "my.conf: is UTF-16 text; save it as UTF-8 or ASCII"},
        {utf16("vector=7B\n", false, false), sample, "my.conf: is UTF-16 text"},
        {utf16("{\"format\": 1}", true, false), sample, "my.conf: is UTF-16 text"},
        {std::string("v\0", 2), sample, "my.conf: is UTF-16 text"},
        {std::string("\xFF\xFE\0\0v\0\0\0", 8), sample, "my.conf: is UTF-32 text"},
        // UTF-16's mark before a character whose low byte is 0 (U+0100) is not UTF-32's.
        {std::string("\xFF\xFE\0\x01v\0", 6), sample, "my.conf: is UTF-16 text"},
        {std::string("v\0\0\0=\0\0\0", 8), sample, "my.conf: is UTF-32 text"},
        {std::string("vector=7B\n\0", 11), sample, "my.conf:2: holds a NUL byte"},
        {std::string(1, '\0'), sample, "my.conf:1: holds a NUL byte"},  // too short for UTF-16
        {"v", sample, "my.conf:1: takes KEY=VALUE, not 'v'"},
        // One character of UTF-32 without a mark, either way round, and a mark alone (an empty
        // text as an editor saves it).
        {std::string("v\0\0\0", 4), sample, "my.conf: is UTF-32 text"},
        {std::string("\0\0\0v\0\0\0=", 8), sample, "my.conf: is UTF-32 text"},
        {std::string("\xFF\xFE\0\0", 4), sample, "my.conf: is UTF-32 text"},
        {std::string("\0\0\xFE\xFF", 4), sample, "my.conf: is UTF-32 text"},
        {"\xFE\xFF", sample, "my.conf: is UTF-16 text"},
        // Only both bytes of a mark make one: a stray byte in front is part of the key.
        {"\xFFvector=7B\n", sample, "my.conf:1: ?vector: no such setting"},
        {"\xFEvector=7B\n", sample, "my.conf:1: ?vector: no such setting"},
        // Numbers of four digits or more, or with zeros in front, are refused by the key's own
        // reading, as --set refuses them.
        {"vector=0061\n", sample, "my.conf:1: vector: "},
        {"vector=0007\n", sample, "my.conf:1: vector: "},
        {"prompt-lines=0007\n", sample, "my.conf:1: prompt-lines: "},
        {"screen.border=0255\n", sample, "my.conf:1: screen.border: "},
        {"palette.1=003F\n", sample, "my.conf:1: palette.1: "},
        {"drawing.5=1000\n", sample, "my.conf:1: drawing.5: "},
        {"{\"format\": 1, \"prompt-lines\": 1000}", sample, "my.conf: prompt-lines: "},
        {"{\"format\": 1, \"vector\": 1000}", sample, "my.conf: vector: 0 to 255, not 1000"},
        {"{\"format\": 1, \"vector\": 99999999999}", sample,
         "my.conf: vector: 0 to 255, not 99999999999"},
        {"{\"format\": 1, \"palette\": [0255]}", sample,
         "my.conf: not JSON that can be read: at line 1, column 30, unexpected number literal "
         "(expected ']')"},
    };
    for (const FileRefusal& c : cases) {
        SCOPED_TRACE(c.said);
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), c.driver);
        write_text(folder.file("my.conf"), c.file);
        std::vector<std::string> args = c.more;
        if (args.empty() || args[0] != "--settings") {
            args.insert(args.begin(), {"--settings", "my.conf"});
        }
        const auto run = run_program(install_bin, args, folder.path(), "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("kormix-install: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), c.driver);
    }
}

// A number is one value however its question takes it (7b for 7B, 07 for 7): the driver holds
// what the file asks once the questions are over.
TEST(SettingsFile, TakesANumberInAnySpellingItsQuestionTakes) {
    TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), build_sample_driver());
    write_file(folder.file("SET.COM"), build_sample_driver());
    write_text(folder.file("my.conf"), "vector=7b\nscreen.border=07\n");
    const auto run = run_program(install_bin, {"--settings", "my.conf"}, folder.path(), "");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto set =
        run_program(install_bin, {"--set", "vector=7B", "--set", "screen.border=7", "SET.COM"},
                    folder.path(), "");
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(read_file(folder.file("SET.COM")), build_sample_driver());
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), read_file(folder.file("SET.COM")));
}

TEST(SettingsFile, SkipsAUtf8ByteOrderMarkAndBlanksAfterTheJson) {
    const std::string cases[] = {
        "\xEF\xBB\xBFvector=7B\n",
        "\xEF\xBB\xBF{\"format\": 1, \"vector\": 123}",
        "{\"format\": 1, \"vector\": 123}\n \t\r\n",
        "{\"format\": 1, \"driver\": \"X.COM\", \"facts\": {}, \"vector\": 123, \"palette\": null}",
    };
    std::vector<uint8_t> expected = build_sample_driver();
    expected[0x40] = 0x7B;
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        write_text(folder.file("my.conf"), text);
        const auto run = run_program(install_bin, {"--settings", "my.conf"}, folder.path(), "");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), expected);
    }
}

// Through a file and through standard input alike: the limit's last byte is read, the byte after
// it makes the file too large, and nothing is written.
TEST(SettingsFile, TakesAFileOfExactlyTheSizeLimitAndNotAByteMore) {
    const std::string setting = "vector=7B\n";
    const std::string at_limit =
        setting + "#" + std::string(settings_file_limit - setting.size() - 2, ' ') + "\n";
    ASSERT_EQ(at_limit.size(), 1u << 20);
    std::vector<uint8_t> expected = build_sample_driver();
    expected[0x40] = 0x7B;
    for (const bool piped : {false, true}) {
        for (const size_t more : {0, 1}) {
            SCOPED_TRACE(std::string(piped ? "standard input" : "a file") + ", " +
                         std::to_string(more) + " byte over");
            TempFolder folder;
            write_file(folder.file("TARNWICK.COM"), build_sample_driver());
            const std::string text = at_limit + std::string(more, '\n');
            write_text(folder.file("my.conf"), text);
            const auto run = run_program(install_bin, {"--settings", piped ? "-" : "my.conf"},
                                         folder.path(), piped ? text : "");
            if (more == 0) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), expected);
                continue;
            }
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(
                run.err.find(std::string("--settings: ") + (piped ? "standard input" : "my.conf") +
                             ": larger than a settings file can be (1 MiB)"),
                std::string::npos)
                << run.err;
            EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
        }
    }
}

// Every value --show writes, in either form, is one the settings file takes with the type it is
// written with: read back onto the same driver, it changes nothing.
TEST(SettingsFile, WhatShowPrintsOfADriverReadsBackAsNoChange) {
    std::vector<std::vector<uint8_t>> drivers = {build_sample_driver(),
                                                 build_driver(color_driver(4)),
                                                 build_driver(color_driver(16, 0x6160))};
    DriverSettings custom;
    custom.resolution[6] = 0x70;  // a mode that is no row of the menu: held, in brackets
    custom.vector_number = 0xFF;  // the highest a hexadecimal value takes: 255 in the JSON
    drivers.push_back(build_driver(custom));
    std::mt19937 random(20261226);
    for (int i = 0; i < 8; ++i) {
        uint16_t signature = 0;
        drivers.push_back(random_driver(random, signature));
    }
    for (size_t i = 0; i < drivers.size(); ++i) {
        for (const bool json : {true, false}) {
            SCOPED_TRACE("driver " + std::to_string(i) + (json ? ", JSON" : ", text"));
            TempFolder folder;
            write_file(folder.file("TARNWICK.COM"), drivers[i]);
            std::vector<std::string> show = {"--show"};
            if (json) {
                show.push_back("--json");
            }
            const auto shown = run_program(install_bin, show, folder.path(), "");
            ASSERT_EQ(shown.status, 0) << shown.err;
            write_text(folder.file("shown"), shown.out);
            const auto same = run_program(install_bin, {"--settings", "shown"}, folder.path(), "");
            EXPECT_EQ(same.status, 0) << same.err << shown.out;
            EXPECT_EQ(same.out, unchanged_line);
            EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), drivers[i]);
        }
    }
}

TEST(SettingsFile, ARunByNameThatChangesNothingWritesNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string file;  // a settings file, when not empty
    };
    const Case cases[] = {
        {{"--set", "vector=7a", "--set", "resolution=1", "--set", "screen.border=1"}, ""},
        {{"--backup", "--set", "palette.1=24"}, ""},
        {{"--settings", "my.conf"}, "vector=7A\ndrawing.5=5\n"},
        {{"--settings", "my.conf"}, "# nothing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        TempFolder folder;
        const std::string driver = folder.file("TARNWICK.COM");
        write_file(driver, build_sample_driver());
        fs::last_write_time(driver, long_ago);
        if (!c.file.empty()) {
            write_text(folder.file("my.conf"), c.file);
        }
        const auto run = run_program(install_bin, c.args, folder.path(), "");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, unchanged_line);
        EXPECT_EQ(read_file(driver), build_sample_driver());
        EXPECT_EQ(fs::last_write_time(driver), long_ago);
        EXPECT_FALSE(fs::exists(folder.file("TARNWICK.BAK")));
    }
    // The plain dialogue, answered to keep everything, still writes.
    TempFolder folder;
    const std::string driver = folder.file("TARNWICK.COM");
    write_file(driver, build_sample_driver());
    fs::last_write_time(driver, long_ago);
    const auto plain = run_program(install_bin, {}, folder.path(), "");
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("successfully modified"), std::string::npos);
    EXPECT_NE(fs::last_write_time(driver), long_ago);
    EXPECT_EQ(read_file(driver), build_sample_driver());
}

// A mode that is no row of its menu is shown by its size, kept where a driver holds it, and
// elsewhere means that size: the menu row that gives it, where one does.
TEST(SettingsFile, AModeThatIsNoRowOfItsMenuIsKeptWhereHeldAndElsewhereIsTheRowOfItsSize) {
    DriverSettings custom;
    custom.resolution[6] = 0x70;  // the BIOS mode: 640 x 480 x 16, but no row of the menu
    const std::vector<uint8_t> driver = build_driver(custom);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "text");
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), driver);
        std::vector<std::string> show = {"--show"};
        if (json) {
            show.push_back("--json");
        }
        const auto shown = run_program(install_bin, show, folder.path(), "");
        ASSERT_EQ(shown.status, 0);
        EXPECT_NE(shown.out.find(json ? "\"resolution\": {\n    \"row\": null,\n    \"width\": 640"
                                      : "\nresolution=[640x480x16]\n"),
                  std::string::npos)
            << shown.out;
        write_text(folder.file("my.conf"), shown.out);
        const auto same = run_program(install_bin, {"--settings", "my.conf"}, folder.path(), "");
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(same.out, unchanged_line);
        // The sample holds row 1, 640 x 480 by 16 colors: that size already.
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        const auto elsewhere =
            run_program(install_bin, {"--settings", "my.conf"}, folder.path(), "");
        EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
        EXPECT_EQ(elsewhere.out, unchanged_line);
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
        // One holding row 5 gets row 1, the row of that size.
        const auto row_five =
            run_program(install_bin, {"--set", "resolution=5"}, folder.path(), "");
        ASSERT_EQ(row_five.status, 0) << row_five.err;
        const auto back = run_program(install_bin, {"--settings", "my.conf"}, folder.path(), "");
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_sample_driver());
    }
}

// In JSON a menu's row and its size mean one mode: a size beside a row that is not the row's
// own is refused naming both, and a size with no row is the row that gives it, or refused where
// none does and the driver does not hold it.
TEST(SettingsFile, AJsonModeIsTheRowItNamesOrTheRowOfTheSizeItGives) {
    struct Case {
        const char* name;
        const char* resolution;  // the "resolution" member
        int status;
        const char* said;  // on standard error, or "" for none
        const char* held;  // the mode the driver holds afterwards
    };
    const Case cases[] = {
        {"a size beside its own row", R"({"row": 5, "width": 800, "height": 600, "colors": 16})", 0,
         "", "800x600x16"},
        {"a width beside another row", R"({"row": 1, "width": 800, "height": 600, "colors": 16})",
         2, "resolution: row 1 is 640x480 by 16 colors, not the width 800 given beside it",
         "640x480x16"},
        {"colours beside another row", R"({"row": 7, "colors": 4})", 2,
         "resolution: row 7 is 1024x768 by 16 colors, not the colors 4 given beside it",
         "640x480x16"},
        {"a size without a row", R"({"row": null, "width": 800, "height": 600, "colors": 16})", 0,
         "", "800x600x16"},
        {"the four-colour size without a row",
         R"({"row": null, "width": 1024, "height": 768, "colors": 4})", 0, "", "1024x768x4"},
        {"a size no row gives", R"({"row": null, "width": 800, "height": 601, "colors": 16})", 2,
         "a value no answer gives", "640x480x16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), build_sample_driver());
        write_text(folder.file("my.json"),
                   std::string("{\"format\": 1, \"resolution\": ") + c.resolution + "}");
        const auto run = run_program(install_bin, {"--settings", "my.json"}, folder.path(), "");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const auto shown = run_program(install_bin, {"--show"}, folder.path(), "");
        EXPECT_NE(shown.out.find(std::string("\nresolution=") + c.held + "\n"), std::string::npos)
            << shown.out;
    }
}

TEST(SettingsFile, AChangeShownAlikeIsListedByItsAnswersAndWritten) {
    // The 4-colour prompt shows a border held as 2 and one held as 12 both as 2.
    DriverSettings four = color_driver(4);
    four.colors[13] = 2;
    TempFolder folder;
    write_file(folder.file("TARNWICK.COM"), build_driver(four));
    const auto run = run_program(install_bin, {"--set", "screen.border=2"}, folder.path(), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out.rfind("These settings changed:\n    screen.border:              [2] -> 2\n", 0), 0u)
        << run.out;
    four.colors[13] = 12;
    EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), build_driver(four));
}

TEST(SettingsFile, TheSimulatorCarriesToo) {
    const std::vector<uint8_t> sample = build_sample_driver();
    for (const uint16_t active : {1, 0}) {
        SCOPED_TRACE(active ? "resident copy active" : "resident copy not active");
        TempFolder folder;
        write_file(folder.file("TARNWICK.COM"), sample);
        FlatMemory memory;
        ResidentCopy copy;
        copy.active_word = active;
        // The copy holds the file's settings already (place_resident fills it with the
        // complement of the bytes it is given), so a run that changes nothing writes nothing.
        std::vector<uint8_t> complement = sample;
        for (uint8_t& byte : complement) {
            byte = static_cast<uint8_t>(~byte);
        }
        place_resident(memory, copy, complement);
        write_file(folder.file("memory.img"), memory.bytes());
        fs::last_write_time(folder.file("memory.img"), long_ago);
        // While the copy is active neither the vector nor the prompt lines are asked: values the
        // driver holds already need no question, and the memory file is not written either.
        write_text(folder.file("my.conf"), "vector=7A\nprompt-lines=3\n");
        const std::vector<std::string> args = {"--settings", "my.conf", "--memory", "memory.img"};
        const auto same = run_program(sim_bin, args, folder.path(), "");
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(same.out, unchanged_line);
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), sample);
        EXPECT_EQ(fs::last_write_time(folder.file("memory.img")), long_ago);

        write_text(folder.file("my.conf"), "vector=7A\nprompt-lines=9\n");
        const auto changed = run_program(sim_bin, args, folder.path(), "");
        std::vector<uint8_t> expected = sample;
        if (active) {
            EXPECT_EQ(changed.status, 2);
            EXPECT_NE(changed.err.find("my.conf:2: prompt-lines: no question of this run asks"),
                      std::string::npos)
                << changed.err;
            EXPECT_EQ(read_file(folder.file("memory.img")), memory.bytes());
        } else {
            EXPECT_EQ(changed.status, 0) << changed.err;
            expected[0x62] = 9;
            EXPECT_NE(read_file(folder.file("memory.img")), memory.bytes());  // the copy too
        }
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), expected);
    }
}

}  // namespace
}  // namespace kormix::testing
