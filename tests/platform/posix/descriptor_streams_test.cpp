#include "platform/posix/descriptor_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/closed_standard_input.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::ClosedStandardInput;
using testing::TempFolder;
using testing::write_file;

std::string read_all_of(ByteSource& source) {
    std::string bytes;
    uint8_t buffer[7];
    while (const size_t got = source.read(buffer, sizeof buffer)) {
        bytes.append(reinterpret_cast<const char*>(buffer), got);
    }
    return bytes;
}

// A settings file is read whole whatever descriptor it gets, 0 too when the run has no standard
// input; a folder or a missing name gives no source and says why.
TEST(OpenFileSource, ReadsAFileWhateverItsDescriptorAndRefusesWhatIsNone) {
    TempFolder dir;
    const std::string text = "vector=61\ncolors=7\n";
    write_file(dir.file("s.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        const char* name;
        bool stdin_closed;
        const char* file;
        int error;  // 0: opened
    };
    const Case cases[] = {
        {"a file", false, "s.txt", 0},
        {"a file, standard input closed", true, "s.txt", 0},
        {"a folder", false, "folder", EISDIR},
        {"a folder, standard input closed", true, "folder", EISDIR},
        {"no such file", false, "gone.txt", ENOENT},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ClosedStandardInput> closed;
        if (c.stdin_closed) {
            closed = std::make_unique<ClosedStandardInput>();
        }
        int error = 0;
        std::unique_ptr<ByteSource> source = open_file_source(dir.file(c.file), error);
        if (c.error != 0) {
            EXPECT_EQ(source, nullptr) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        ASSERT_NE(source, nullptr) << c.name << ": " << std::strerror(error);
        EXPECT_EQ(read_all_of(*source), text) << c.name;
    }
}

}  // namespace
}  // namespace kormix
