#include "run/settings_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "console/sinks.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "run/settings_file.h"
#include "settings/decoded_settings.h"
#include "settings/setting_keys.h"
#include "support/color_rig.h"
#include "support/run_fixture.h"

namespace kormix::testing {
namespace {

TEST(SettingsView, ReadsAFileThatMayNotBeWrittenWithoutOpeningItForWriting) {
    MemoryDriverFiles files;
    const std::vector<uint8_t> driver = build_sample_driver();
    files.add_file("RO.COM", driver, /*readable=*/true, /*writable=*/false);
    StringSink out;
    StringSink errors;
    EXPECT_EQ(show_settings(Program::installer, files, std::string("ro"), true, out, errors), 0)
        << errors.text();
    EXPECT_NE(out.text().find("\"prompt-lines\": 3"), std::string::npos) << out.text();
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(files.opens(), 0);
    EXPECT_EQ(files.read_only_opens(), 1);
    EXPECT_EQ(files.writes(), 0);
    EXPECT_EQ(files.contents("RO.COM"), driver);
}

TEST(SettingsView, AFileThatCannotBeReadGetsTheReadError) {
    for (const bool open_fails : {true, false}) {
        SCOPED_TRACE(open_fails ? "open fails" : "read fails");
        MemoryDriverFiles files;
        files.add_file("TARNWICK.COM", build_sample_driver());
        files.faults.read_only_open = open_fails;
        files.faults.read = !open_fails;
        StringSink out;
        StringSink errors;
        EXPECT_EQ(show_settings(Program::simulator, files, std::nullopt, false, out, errors), 1);
        EXPECT_EQ(out.text(), "");
        // The program and the file, the fixed message, then the file and the reason.
        EXPECT_EQ(errors.text(),
                  "kormix-install-sim: TARNWICK.COM: Disk file I/O error, could not read driver "
                  "file.\n"
                  "TARNWICK.COM: Input/output error\n");
        EXPECT_EQ(files.contents("TARNWICK.COM"), build_sample_driver());
    }
}

// The operand names a file exactly as given, blanks after it too, and so does a refusal.
TEST(SettingsView, ADriverNotFoundIsNamedAsGiven) {
    MemoryDriverFiles files;
    StringSink out;
    StringSink errors;
    EXPECT_EQ(
        show_settings(Program::installer, files, std::string("none.com  "), false, out, errors), 1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(
        errors.text().rfind("kormix-install: none.com  : File none.com  .COM does not exist!\n", 0),
        0u)
        << errors.text();
}

TEST(DryRun, ARemapIsCountedAndPaletteEntriesTheModeLacksGoToNone) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    // Row 6 of the menu: the 4-colour mode, which re-maps every colour.
    setup.answers = "\n\n6\n\n4\nN\nN\nN\n";
    setup.options.dry_run = true;
    const RunResult result = run_dialogue(setup);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.file, setup.driver);
    const std::string plain = strip_markers(result.transcript);
    EXPECT_EQ(plain.find(success_line), std::string::npos);
    EXPECT_NE(plain.find("    resolution:                 640 x 480 by  16 colors -> 1024 x 768 "
                         "by   4 colors\n"),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("    color-model:                Release 10 -> neither\n"),
              std::string::npos);
    EXPECT_NE(plain.find("    palette.15:                 07H -> (none)\n"), std::string::npos);
    EXPECT_NE(plain.find("    drawing.1-255:              "), std::string::npos);
    EXPECT_NE(plain.find(" of the 255 drawing colours\n"), std::string::npos);
    EXPECT_EQ(plain.find("    drawing.1:"), std::string::npos);
    // The line stands out as the success message would.
    EXPECT_NE(
        result.transcript.find("{0F}Dry run: nothing was written to TARNWICK.COM.\n{07}These"),
        std::string::npos)
        << result.transcript;
}

TEST(Backup, ABackupThatCannotBeWrittenStopsTheRunBeforeTheSave) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = "\n\n\n\n\n7\nN\nN\nN\n";
    setup.options.backup = true;
    setup.faults.copy = true;
    setup.earlier_backup = std::vector<uint8_t>{1, 2, 3};
    const RunResult result = run_dialogue(setup);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.file, setup.driver);
    ASSERT_TRUE(result.backup.has_value());
    EXPECT_EQ(*result.backup, (std::vector<uint8_t>{1, 2, 3}));
    const std::string plain = strip_markers(result.transcript);
    EXPECT_NE(
        plain.find("\nCould not write the backup TARNWICK.BAK: Input/output error. The driver "
                   "file was not changed.\n"),
        std::string::npos)
        << plain;
    EXPECT_EQ(plain.find(success_line), std::string::npos);

    // Without the fault the same run keeps the original and saves the change.
    setup.faults.copy = false;
    const RunResult saved = run_dialogue(setup);
    EXPECT_EQ(saved.status, 0);
    ASSERT_TRUE(saved.backup.has_value());
    EXPECT_EQ(*saved.backup, setup.driver);
    EXPECT_EQ(saved.file[0x62], 7);
    EXPECT_NE(strip_markers(saved.transcript)
                  .find("\nThe old driver file was kept as TARNWICK.BAK, in place of the older "
                        "backup.\n"),
              std::string::npos);
}

// --show is read by scripts as well as by --settings: KEY=VALUE with nothing between '=' and the
// value, whatever the key's length, and the driver named as the file found, without the blanks
// the name question's answer (or its default, "TARNWICK.COM ") ends in.
TEST(SettingsView, ShowPrintsEachKeyRightBeforeItsValueAndTheFileAsFound) {
    const std::vector<uint8_t> driver = build_sample_driver();
    size_t longest = 0;
    for (const SettingKey& key : setting_keys()) {
        longest = std::max(longest, key.name().size());
    }
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>("tarnwick.com"),
          std::optional<std::string>("Tarnwick")}) {
        SCOPED_TRACE(name ? "[" + *name + "]" : "the default name");
        MemoryDriverFiles files;
        files.add_file("TARNWICK.COM", driver);
        StringSink out;
        StringSink errors;
        ASSERT_EQ(show_settings(Program::installer, files, name, false, out, errors), 0)
            << errors.text();
        EXPECT_EQ(out.text().rfind("# TARNWICK.COM: current kind (signature 4032H)\n", 0), 0u)
            << out.text();
        std::istringstream lines(out.text());
        size_t settings = 0;
        size_t widest = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line[0] == '#') {
                continue;
            }
            ++settings;
            EXPECT_TRUE(std::regex_match(line, std::regex("[a-z0-9.-]+=[^ ]+"))) << line;
            widest = std::max(widest, line.find('='));
        }
        EXPECT_EQ(settings, 5u + 21 + 16 + 1 + 255);
        // The longest key is among them, longer than any column the values could line up in.
        EXPECT_EQ(widest, longest);
        EXPECT_NE(out.text().find("\nvector=7A\nresolution=640x480x16\n"), std::string::npos)
            << out.text();

        // A settings file may still line its values up.
        std::vector<FileSetting> plain;
        std::vector<FileSetting> padded;
        std::string problem;
        ASSERT_TRUE(read_settings_file(out.text(), "shown", plain, problem)) << problem;
        ASSERT_TRUE(
            read_settings_file("vector=    7A\nprompt-lines =  3\n", "padded", padded, problem))
            << problem;
        ASSERT_EQ(padded.size(), 2u);
        EXPECT_EQ(padded[0].value, "7A");
        EXPECT_EQ(padded[1].value, "3");
        EXPECT_EQ(plain.size(), settings);

        StringSink json_out;
        ASSERT_EQ(show_settings(Program::installer, files, name, true, json_out, errors), 0);
        EXPECT_NE(json_out.text().find("\"driver\": \"TARNWICK.COM\","), std::string::npos)
            << json_out.text();
    }
}

// The notes under --show's first line tell what no question sets: which record AutoShade
// renders with (its own one only where the select byte is 1), the 4-colour form, the older kind,
// and what a value in brackets means.
TEST(SettingsView, TheNotesTellTheFactsNoQuestionSets) {
    const std::string own_record_note =
        "# AutoShade renders in the 16-colour mode; autoshade is the 256-colour record the driver "
        "keeps.\n";
    DriverSettings older;
    older.signature = 0x6160;
    const auto with_select = [](uint8_t select) {
        DriverSettings settings;
        settings.autoshade_select = select;
        return settings;
    };
    DriverSettings held;
    held.config[2] = 150;  // command prompt lines no answer gives: shown in brackets
    const struct {
        const char* name;
        DriverSettings settings;
        std::string notes;
    } cases[] = {
        {"select 1", with_select(1), ""},
        {"select 0", with_select(0), own_record_note},
        {"select 2", with_select(2), own_record_note},
        {"4 colours", color_driver(4),
         "# The mode has 4 colours: each colour is given as 0 to 3, which the driver holds as 0, "
         "3, 12 and 15.\n"
         "# The mode has 4 colours, so no colour model is asked.\n"},
        {"older kind", older,
         "# A driver of the older kind: no resolution, AutoShade or colour questions.\n"},
        {"a value no answer gives", held,
         "# A value in brackets is one its question cannot give: it is kept where a driver holds "
         "it already, and refused elsewhere.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDriverFiles files;
        files.add_file("TARNWICK.COM", build_driver(c.settings));
        StringSink out;
        StringSink errors;
        ASSERT_EQ(show_settings(Program::installer, files, std::nullopt, false, out, errors), 0)
            << errors.text();
        const std::string& text = out.text();
        const size_t first_end = text.find('\n') + 1;
        const size_t settings_start = text.find("\nvector=") + 1;
        ASSERT_LT(first_end, settings_start + 1) << text;
        EXPECT_EQ(text.substr(first_end, settings_start - first_end), c.notes) << text;
    }
}

// Past ten changed drawing colours the summary gives their count in place of each one; the
// drawing background is a setting of its own and always listed.
TEST(DryRun, TenChangedDrawingColoursAreListedAndElevenCounted) {
    for (const int changed : {10, 11}) {
        SCOPED_TRACE(std::to_string(changed) + " changed");
        StepFixture bench{DriverSettings{}};
        DriverImage& image = bench.run.image;
        const DecodedSettings loaded = decode_settings(image);
        image.set_byte(image.drawing_entry(0), image.byte(image.drawing_entry(0)) ^ 1);
        for (int n = 1; n <= changed; ++n) {
            image.set_byte(image.drawing_entry(n), image.byte(image.drawing_entry(n)) ^ 1);
        }
        report_changes(bench.run, loaded, true);
        const std::string plain = bench.plain();
        size_t listed = 0;
        for (size_t at = plain.find("\n    drawing."); at != std::string::npos;
             at = plain.find("\n    drawing.", at + 1)) {
            ++listed;
        }
        EXPECT_NE(plain.find("\n    drawing.background:"), std::string::npos) << plain;
        const size_t count_line = plain.find(" of the 255 drawing colours\n");
        if (changed == 10) {
            EXPECT_EQ(listed, 11u) << plain;
            EXPECT_NE(plain.find("\n    drawing.10:"), std::string::npos) << plain;
            EXPECT_EQ(count_line, std::string::npos) << plain;
        } else {
            EXPECT_EQ(listed, 2u) << plain;
            EXPECT_NE(plain.find("11 of the 255 drawing colours\n"), std::string::npos) << plain;
        }
    }
}

// A mode no menu row gives is shown by its size and colours with no row.
TEST(SettingsView, TheJsonGivesAModeHeldWithoutItsRow) {
    DriverSettings held;
    held.resolution[0] = 0x07;  // 519 pixels wide
    MemoryDriverFiles files;
    files.add_file("TARNWICK.COM", build_driver(held));
    StringSink out;
    StringSink errors;
    ASSERT_EQ(show_settings(Program::installer, files, std::nullopt, true, out, errors), 0)
        << errors.text();
    const nlohmann::json json = nlohmann::json::parse(out.text());
    EXPECT_EQ(json["resolution"],
              nlohmann::json::parse(R"({"row": null, "width": 519, "height": 480, "colors": 16})"));
    EXPECT_EQ(json["autoshade"]["row"], 1);
}

// --show --json lays the settings out by the key table: each KEY=VALUE line of --show stands in
// the JSON where its name says (a section's members under the section, the palette as a list in
// order), and nothing else is there but the facts, for every kind and mode.
TEST(SettingsView, TheJsonHoldsEachShownSettingWhereItsNameSays) {
    DriverSettings older;
    older.signature = 0x6160;
    for (const DriverSettings& settings : {DriverSettings{}, color_driver(4), older}) {
        MemoryDriverFiles files;
        files.add_file("TARNWICK.COM", build_driver(settings));
        StringSink text;
        StringSink json_text;
        StringSink errors;
        const std::optional<std::string> name;
        ASSERT_EQ(show_settings(Program::installer, files, name, false, text, errors), 0);
        ASSERT_EQ(show_settings(Program::installer, files, name, true, json_text, errors), 0);
        const nlohmann::json json = nlohmann::json::parse(json_text.text());
        SCOPED_TRACE(text.text());
        EXPECT_EQ(json["facts"]["kind"], settings.signature == 0x6160 ? "older" : "current");
        EXPECT_EQ(json["facts"]["signature"], settings.signature);
        std::istringstream lines(text.text());
        size_t shown = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line[0] == '#') {
                continue;
            }
            ++shown;
            const std::string key = line.substr(0, line.find('='));
            const size_t dot = key.find('.');
            const std::string section = key.substr(0, dot);
            const nlohmann::json& member = json[section];
            if (dot == std::string::npos) {
                EXPECT_FALSE(member.is_null()) << key;
            } else if (section == "palette") {
                const size_t index = std::stoul(key.substr(dot + 1));
                ASSERT_TRUE(member.is_array()) << key;
                EXPECT_LT(index, member.size()) << key;
            } else {
                ASSERT_TRUE(member.is_object()) << key;
                EXPECT_TRUE(member.contains(key.substr(dot + 1))) << key;
            }
        }
        size_t laid_out = 0;
        for (const auto& [member, value] : json.items()) {
            if (member == "format" || member == "driver" || member == "facts" || value.is_null()) {
                continue;
            }
            laid_out += value.is_array() || (value.is_object() && !value.contains("row"))
                            ? value.size()
                            : 1;
        }
        EXPECT_EQ(laid_out, shown);
    }
}

// --show --json is written as it goes, laid out as the JSON library lays out the same document:
// for every kind and mode, values held, and a name that needs escaping.
TEST(SettingsView, TheJsonIsLaidOutAsTheJsonLibraryLaysItOut) {
    DriverSettings older;
    older.signature = 0x6160;
    DriverSettings held;
    held.config[2] = 150;
    held.resolution[0] = 0x07;
    held.colors[13] = 200;
    const struct {
        const char* name;
        DriverSettings settings;
        std::string file;
    } cases[] = {
        {"the sample", DriverSettings{}, "TARNWICK.COM"},
        {"4 colours", color_driver(4), "FOUR.COM"},
        {"older kind", older, "OLD.COM"},
        {"values held", held, "HELD.COM"},
        {"a name to escape", DriverSettings{}, "a \"b\"\\\tc.COM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDriverFiles files;
        files.add_file(c.file, build_driver(c.settings));
        StringSink out;
        StringSink errors;
        ASSERT_EQ(show_settings(Program::installer, files, c.file, true, out, errors), 0)
            << errors.text();
        EXPECT_EQ(out.text(), nlohmann::ordered_json::parse(out.text()).dump(2) + "\n");
        EXPECT_EQ(nlohmann::json::parse(out.text())["driver"], c.file);
    }
}

}  // namespace
}  // namespace kormix::testing
