#include "run/settings_view.h"

#include <gtest/gtest.h>

#include "console/sinks.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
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

}  // namespace
}  // namespace kormix::testing
