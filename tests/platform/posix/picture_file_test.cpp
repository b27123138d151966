#include "platform/picture_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A picture named by a link goes where the link points, by a relative link too: the link stays,
// the file it names gets the new picture whole, and nothing else is left in either folder.
TEST(PosixPictureFile, ALinkIsWrittenThroughAndStays) {
    struct Case {
        const char* name;
        const char* points_to;  // from the link's folder
    };
    const Case cases[] = {
        {"link to a file beside it", "real.svg"},
        {"link to a file in another folder", "pictures/real.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        std::filesystem::create_directory(dir.file("pictures"));
        const std::string real = dir.file(c.points_to);
        write_file(real, bytes_of("old picture"));
        std::filesystem::create_symlink(c.points_to, dir.file("pc.svg"));
        std::unique_ptr<PictureFile> picture = make_picture_file(dir.file("pc.svg"));
        std::string problem;
        ASSERT_TRUE(picture->prepare(problem)) << problem;
        ASSERT_TRUE(picture->commit("<svg/>", {}, problem)) << problem;
        ASSERT_TRUE(std::filesystem::is_symlink(dir.file("pc.svg")));
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("pc.svg")), c.points_to);
        EXPECT_EQ(read_file(real), bytes_of("<svg/>"));
        size_t entries = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            static_cast<void>(entry);
            ++entries;
        }
        EXPECT_EQ(entries, 3u) << "the link, the picture and the folder pictures";
    }
}

}  // namespace
}  // namespace kormix
