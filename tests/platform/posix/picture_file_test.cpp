#include "platform/picture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/closed_standard_input.h"
#include "support/file_size_limit.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::ClosedStandardInput;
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

// A picture that cannot be written whole (here a file size limit, a full disk alike) is no
// success: the old picture stays as it was and no temporary file is left.
TEST(PosixPictureFile, APictureCutShortLeavesTheOldOneWhole) {
    TempFolder dir;
    write_file(dir.file("pc.svg"), bytes_of("old picture"));
    std::unique_ptr<PictureFile> picture = make_picture_file(dir.file("pc.svg"));
    std::string problem;
    ASSERT_TRUE(picture->prepare(problem)) << problem;
    bool committed = true;
    {
        const testing::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.ok());
        committed = picture->commit("<svg>a picture</svg>", {}, problem);
    }
    EXPECT_FALSE(committed);
    EXPECT_NE(problem.find(std::strerror(EFBIG)), std::string::npos) << problem;
    EXPECT_EQ(read_file(dir.file("pc.svg")), bytes_of("old picture"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The file mask for as long as it lives.
class FileMask {
public:
    explicit FileMask(mode_t mask) : before_(::umask(mask)) {}
    ~FileMask() { ::umask(before_); }
    FileMask(const FileMask&) = delete;
    FileMask& operator=(const FileMask&) = delete;

private:
    mode_t before_;
};

// A new picture has the permissions a file made by name would have; one that replaces an older
// picture keeps that one's. Its temporary file may be descriptor 0, where the run has no
// standard input.
TEST(PosixPictureFile, APictureHasTheModeItsNameHadOrTheMasksAndAnyDescriptorWillDo) {
    struct Case {
        const char* name;
        std::optional<mode_t> old_mode;  // none: no picture there yet
        bool stdin_closed;
        mode_t mode;
    };
    const Case cases[] = {
        {"new picture", std::nullopt, false, 0644},
        {"picture of mode 600 replaced", 0600, false, 0600},
        {"picture of mode 641 replaced", 0641, false, 0641},
        {"new picture, standard input closed", std::nullopt, true, 0644},
        {"picture replaced, standard input closed", 0600, true, 0600},
    };
    const FileMask mask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.file("pc.svg");
        if (c.old_mode) {
            write_file(path, bytes_of("old picture"));
            ASSERT_EQ(::chmod(path.c_str(), *c.old_mode), 0);
        }
        {
            std::unique_ptr<ClosedStandardInput> closed;
            if (c.stdin_closed) {
                closed = std::make_unique<ClosedStandardInput>();
            }
            std::unique_ptr<PictureFile> picture = make_picture_file(path);
            std::string problem;
            ASSERT_TRUE(picture->prepare(problem)) << problem;
            ASSERT_TRUE(picture->commit("<svg/>", {}, problem)) << problem;
        }
        EXPECT_EQ(read_file(path), bytes_of("<svg/>"));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
}  // namespace kormix
