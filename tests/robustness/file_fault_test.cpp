// Each driver file operation made to fail in turn: the run must stop with the right message and
// status, never announce success, and leave the file as the failure leaves it.
#include <gtest/gtest.h>

#include <algorithm>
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

// What the file holds after the run.
enum class FileAfter {
    original,    // never written
    saved,       // the image as a run without faults saves it
    half_saved,  // the first half of the saved image, the original after it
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

const std::vector<FaultCase> fault_cases = {
    {"ExistenceOpen", fault([](auto& f) { f.find = true; }), 1,
     "\nFile TARNWICK.COM .COM does not exist!\n"
     "Please re-run this program with a different driver name.\n",
     FileAfter::original},
    {"OpenAtLoad", fault([](auto& f) { f.fail_open = 1; }), 1,
     "\nDisk file I/O error, could not read driver file.\n", FileAfter::original},
    {"Read", fault([](auto& f) { f.read = true; }), 1,
     "\nDisk file I/O error, could not read driver file.\n", FileAfter::original},
    // Nothing was written through that stream, so the run goes on.
    {"CloseAtLoad", fault([](auto& f) { f.fail_close = 1; }), 0, nullptr, FileAfter::saved},
    {"OpenAtSave", fault([](auto& f) { f.fail_open = 2; }), 1,
     "\nDisk file I/O error, could not write file.\n", FileAfter::original},
    {"Write", fault([](auto& f) { f.write = true; }), 1,
     "\nDisk file I/O error, could not write file.\n", FileAfter::original},
    {"ShortWrite", fault([](auto& f) { f.short_write = true; }), 1,
     "\nDisk file I/O error, could not write file.\n", FileAfter::half_saved},
    {"FlushToDisk", fault([](auto& f) { f.sync = true; }), 1,
     "\nDisk file I/O error, could not write file.\n", FileAfter::saved},
    {"CloseAtSave", fault([](auto& f) { f.fail_close = 2; }), 1,
     "\nDisk file I/O error, could not write file.\n", FileAfter::saved},
};

class DriverFileFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DriverFileFault, StopsWithItsMessageAndLeavesTheFileAsTheFailureLeftIt) {
    const FaultCase& c = GetParam();
    RunSetup setup;
    // 4608 bytes, so the image is 4096 of them and the rest is never written; the answers
    // choose a new vector, so the saved image differs from the file wherever the vector editor
    // runs.
    setup.driver = build_sample_driver();
    setup.answers = "\n1F\n";
    const std::vector<uint8_t> saved = run_dialogue(setup).file;
    ASSERT_EQ(saved.size(), setup.driver.size());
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

    std::vector<uint8_t> expected = setup.driver;
    if (c.file == FileAfter::saved) {
        expected = saved;
    } else if (c.file == FileAfter::half_saved) {
        const size_t half = DriverImage::size / 2;
        std::copy(saved.begin(), saved.begin() + half, expected.begin());
    }
    EXPECT_EQ(result.file, expected);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, DriverFileFault, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kormix
