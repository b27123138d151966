// Each driver file operation made to fail in turn: the run must stop with the right message and
// status, never announce success, and leave the file as the failure leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "image/driver_image.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::run_dialogue;
using testing::RunSetup;
using testing::strip_markers;
using testing::success_line;

// What the file holds after the run: never anything between the two.
enum class FileAfter {
    original,  // never written, or written and put back
    saved,     // the image as a run without faults saves it
};

struct FaultCase {
    const char* name;
    MemoryDriverFiles::Faults faults;
    int status;
    const char* ending;  // the end of the plain transcript
    FileAfter file;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

MemoryDriverFiles::Faults fault(void (*set)(MemoryDriverFiles::Faults&)) {
    MemoryDriverFiles::Faults faults;
    set(faults);
    return faults;
}

#define WRITE_ERROR "\nDisk file I/O error, could not write file.\n"
#define RESTORED "The old contents of the driver file were restored.\n"

const std::vector<FaultCase> fault_cases = {
    {"ExistenceOpen", fault([](auto& f) { f.find = true; }), 1,
     "\nFile TARNWICK.COM .COM does not exist!\n"
     "Please re-run this program with a different driver name.\n",
     FileAfter::original},
    {"OpenAtLoad", fault([](auto& f) { f.fail_open = 1; }), 1,
     "\nDisk file I/O error, could not read driver file.\nTARNWICK.COM: Input/output error\n",
     FileAfter::original},
    {"Read", fault([](auto& f) { f.read = true; }), 1,
     "\nDisk file I/O error, could not read driver file.\nTARNWICK.COM: Input/output error\n",
     FileAfter::original},
    // Nothing was written through that stream, so the run goes on.
    {"CloseAtLoad", fault([](auto& f) { f.fail_close = 1; }), 0, nullptr, FileAfter::saved},
    {"OpenAtSave", fault([](auto& f) { f.fail_open = 2; }), 1,
     WRITE_ERROR "TARNWICK.COM: Input/output error\n", FileAfter::original},
    {"Write", fault([](auto& f) {
         f.write = true;
         f.error = EFBIG;
     }),
     1, WRITE_ERROR "TARNWICK.COM: File too large\n" RESTORED, FileAfter::original},
    // Half of the image reaches the file before the disk is full; those bytes go back.
    {"ShortWrite", fault([](auto& f) { f.short_write = true; }), 1,
     WRITE_ERROR "TARNWICK.COM: No space left on device\n" RESTORED, FileAfter::original},
    {"FlushToDisk", fault([](auto& f) { f.sync = true; }), 1,
     WRITE_ERROR "TARNWICK.COM: Input/output error\n"
                 "The driver file may be partly written: its old contents could not be restored.\n",
     FileAfter::original},
    // The descriptor is gone after a failed close: the old bytes go back through a new one.
    {"CloseAtSave", fault([](auto& f) { f.fail_close = 2; }), 1,
     WRITE_ERROR "TARNWICK.COM: Input/output error\n" RESTORED, FileAfter::original},
};

// 4608 bytes, so the image is 4096 of them and the rest is never written; the answers choose a
// new vector, so the saved image differs from the file wherever the vector editor runs.
RunSetup sample_run() {
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = "\n1F\n";
    return setup;
}

class DriverFileFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DriverFileFault, StopsWithItsMessageAndLeavesTheFileWhollyOldOrWhollySaved) {
    const FaultCase& c = GetParam();
    RunSetup setup = sample_run();
    const std::vector<uint8_t> saved = run_dialogue(setup).file;
    ASSERT_EQ(saved.size(), setup.driver.size());
    ASSERT_NE(saved, setup.driver);
    ASSERT_TRUE(std::equal(saved.begin() + DriverImage::size, saved.end(),
                           setup.driver.begin() + DriverImage::size));

    setup.faults = c.faults;
    const auto result = run_dialogue(setup);
    const std::string plain = strip_markers(result.transcript);

    EXPECT_EQ(result.status, c.status);
    if (c.ending != nullptr) {
        const std::string ending = c.ending;
        ASSERT_GE(plain.size(), ending.size());
        EXPECT_EQ(plain.substr(plain.size() - ending.size()), ending);
        EXPECT_EQ(plain.find(success_line), std::string::npos);
    } else {
        EXPECT_NE(plain.find(success_line), std::string::npos);
    }
    EXPECT_EQ(result.file, c.file == FileAfter::saved ? saved : setup.driver);
}

// Whichever one operation fails, with or without short writes: the file is the old one or the
// saved one, never a mixture, and success is announced exactly when it is the saved one.
TEST(DriverFileFaults, AnyOneFailingOperationLeavesTheFileWhollyOldOrWhollySaved) {
    RunSetup setup = sample_run();
    const std::vector<uint8_t> saved = run_dialogue(setup).file;
    for (const bool short_writes : {false, true}) {
        int n = 0;
        for (bool beyond_the_run = false; !beyond_the_run;) {
            ++n;
            SCOPED_TRACE("operation " + std::to_string(n) + (short_writes ? ", short writes" : ""));
            setup.faults = MemoryDriverFiles::Faults{};
            setup.faults.fail_operation = n;
            setup.faults.short_write = short_writes;
            const auto result = run_dialogue(setup);
            beyond_the_run = result.file_operations < n;
            const std::string plain = strip_markers(result.transcript);
            const bool announced = plain.find(success_line) != std::string::npos;
            EXPECT_EQ(announced, result.status == 0);
            EXPECT_EQ(result.file, announced ? saved : setup.driver);
            EXPECT_EQ(plain.find("partly written"), std::string::npos);
        }
        EXPECT_GT(n, 8);  // the load and the save were both reached
    }
}

// The same with --backup and an earlier backup beside the driver: each step of the backup may
// fail too. No temporary file is ever left; the earlier backup gives way only to a complete copy
// of the old driver, and only once the driver holds its new bytes, so that a run that leaves the
// driver as it was leaves the earlier backup as it was too. Only a folder that cannot be flushed
// after the rename leaves both new, and says so.
TEST(DriverFileFaults, AnyOneFailingOperationLeavesTheBackupWhollyEarlierOrWhollyTheOldDriver) {
    RunSetup setup = sample_run();
    const std::vector<uint8_t> saved = run_dialogue(setup).file;
    const std::vector<uint8_t> earlier = {1, 2, 3};
    setup.options.backup = true;
    setup.earlier_backup = earlier;
    int copy_failures = 0;
    int flush_failures = 0;
    int restores = 0;
    int n = 0;
    for (bool beyond_the_run = false; !beyond_the_run;) {
        ++n;
        SCOPED_TRACE("operation " + std::to_string(n));
        setup.faults = MemoryDriverFiles::Faults{};
        setup.faults.fail_operation = n;
        const auto result = run_dialogue(setup);
        beyond_the_run = result.file_operations < n;
        const std::string plain = strip_markers(result.transcript);
        const bool announced = plain.find(success_line) != std::string::npos;
        const bool flush_failed = plain.find("could not be flushed to disk") != std::string::npos;
        flush_failures += flush_failed ? 1 : 0;
        const bool driver_new = announced || flush_failed;
        EXPECT_EQ(announced, result.status == 0);
        EXPECT_EQ(result.file, driver_new ? saved : setup.driver);
        ASSERT_TRUE(result.backup.has_value());
        EXPECT_EQ(*result.backup, driver_new ? setup.driver : earlier);
        EXPECT_EQ(result.names, (std::vector<std::string>{"TARNWICK.BAK", "TARNWICK.COM"}));
        if (plain.find("Could not write the backup TARNWICK.BAK: Input/output error. The driver "
                       "file was not changed.\n") != std::string::npos) {
            ++copy_failures;
        }
        // Once the driver's old bytes had to be put back, the run tells of the backup too.
        if (plain.find(RESTORED) != std::string::npos) {
            ++restores;
            EXPECT_NE(plain.find("No backup was made; the older backup TARNWICK.BAK is kept.\n"),
                      std::string::npos)
                << plain;
        }
    }
    // The driver's identity, its temporary file, the driver's rewind, the piece read and written,
    // the read that finds the end, the flush and the close: each told as a failed backup.
    EXPECT_EQ(copy_failures, 8);
    EXPECT_EQ(flush_failures, 1);
    EXPECT_GT(restores, 3);  // the write, its flush, its close, the backup's rename
}

INSTANTIATE_TEST_SUITE_P(EachOperation, DriverFileFault, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// Another program at work between the load and the save: the save must write nothing, and say
// why, whatever was done to the file.
TEST(DriverFileChangedMeanwhile, NothingIsWrittenAndTheRunSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(MemoryDriverFiles&, const std::vector<uint8_t>&)> change;
        // Done between the save's look at the file's length and its read, else before its open.
        bool as_it_is_read = false;
    };
    auto other_bytes = [](std::vector<uint8_t> bytes) {
        bytes[100] ^= 0xFF;
        return bytes;
    };
    const Case cases[] = {
        {"a byte changed",
         [&](MemoryDriverFiles& f, const std::vector<uint8_t>& d) {
             f.change_file("TARNWICK.COM", other_bytes(d));
         }},
        {"cut to 100 bytes",
         [](MemoryDriverFiles& f, const std::vector<uint8_t>& d) {
             f.change_file("TARNWICK.COM", std::vector<uint8_t>(d.begin(), d.begin() + 100));
         }},
        {"grown past the image",
         [](MemoryDriverFiles& f, std::vector<uint8_t> d) {
             d.push_back(0x5A);
             f.change_file("TARNWICK.COM", d);
         }},
        {"replaced by a copy of itself",
         [](MemoryDriverFiles& f, const std::vector<uint8_t>& d) {
             f.add_file("TARNWICK.COM", d);
         }},
        {"renamed, another file put in its place",
         [&](MemoryDriverFiles& f, const std::vector<uint8_t>& d) {
             f.rename_file("TARNWICK.COM", "OLD.COM");
             f.add_file("TARNWICK.COM", other_bytes(d));
         }},
        // The read finds the end of the file at once, which is no read error.
        {"cut to nothing as it is read back",
         [](MemoryDriverFiles& f, const std::vector<uint8_t>&) {
             f.change_file("TARNWICK.COM", {});
         },
         true},
        {"cut to 100 bytes as it is read back",
         [](MemoryDriverFiles& f, const std::vector<uint8_t>& d) {
             f.change_file("TARNWICK.COM", std::vector<uint8_t>(d.begin(), d.begin() + 100));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = sample_run();
        std::vector<uint8_t> left;  // what the other program left under the name
        bool changed = false;
        auto change = [&](MemoryDriverFiles& files) {
            c.change(files, setup.driver);
            left = files.contents("TARNWICK.COM");
            changed = true;
        };
        setup.before_open = [&](MemoryDriverFiles& files, int open_number) {
            if (open_number == 2 && !c.as_it_is_read) {
                change(files);
            } else if (open_number == 2) {
                MemoryDriverFiles* const saved_to = &files;
                files.before_read = [&, saved_to] {
                    if (!changed) {
                        change(*saved_to);
                    }
                };
            }
        };
        const auto result = run_dialogue(setup);
        EXPECT_EQ(result.status, 1);
        const std::string plain = strip_markers(result.transcript);
        const std::string ending = WRITE_ERROR
            "The driver file was changed by another program while this one ran; nothing was "
            "written.\n";
        ASSERT_GE(plain.size(), ending.size());
        EXPECT_EQ(plain.substr(plain.size() - ending.size()), ending);
        EXPECT_EQ(plain.find(success_line), std::string::npos);
        EXPECT_TRUE(changed);
        EXPECT_EQ(result.file, left);
    }
}

}  // namespace
}  // namespace kormix
