#include "platform/posix/posix_driver_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "dialogue/quiet_run.h"
#include "driver_file/driver_file_steps.h"
#include "support/closed_standard_input.h"
#include "support/file_size_limit.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(PosixDriverFiles, FindsRegularFilesRegardlessOfLetterCase) {
    TempFolder dir;
    write_file(dir.file("MYDRV.COM"), {1, 2, 3});
    std::filesystem::create_directory(dir.file("FOLDER.COM"));
    ASSERT_EQ(::mkfifo(dir.file("PIPE.COM").c_str(), 0600), 0);
    PosixDriverFiles files;
    EXPECT_EQ(files.find(dir.file("MYDRV.COM")), dir.file("MYDRV.COM"));
    EXPECT_EQ(files.find(dir.file("mydrv.com")), dir.file("MYDRV.COM"));
    EXPECT_EQ(files.find(dir.file("mydrv")), std::nullopt);
    // A folder or a FIFO is no driver file, and looking at one must not hang.
    EXPECT_EQ(files.find(dir.file("FOLDER.COM")), std::nullopt);
    EXPECT_EQ(files.find(dir.file("pipe.com")), std::nullopt);
    EXPECT_EQ(files.open_read_write(dir.file("PIPE.COM")), nullptr);
}

// Where the name as written and a spelling in other letter case both fail, the first failure
// other than absence is the one told: the name as written before any other spelling, and a
// spelling's own reason before absence.
TEST(PosixDriverFiles, ANameNotFoundTellsTheFirstReasonOtherThanAbsence) {
    struct Case {
        const char* name;
        const char* folder;  // a folder of this name
        const char* fifo;    // a FIFO of this name
        const char* asked;
        const char* path;  // the file the failure names
        const char* kind;
    };
    const Case cases[] = {
        {"the name as written a folder, another spelling a FIFO", "D.COM", "d.com", "D.COM",
         "D.COM", "a folder"},
        {"only another spelling there, a FIFO", nullptr, "d.com", "D.COM", "d.com", "a FIFO"},
        {"two other spellings, the first in byte order", "D.com", "d.COM", "d.com", "D.com",
         "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.folder != nullptr) {
            std::filesystem::create_directory(dir.file(c.folder));
        }
        ASSERT_EQ(::mkfifo(dir.file(c.fifo).c_str(), 0600), 0);
        PosixDriverFiles files;
        EXPECT_EQ(files.find(dir.file(c.asked)), std::nullopt);
        EXPECT_EQ(files.last_error_path(), dir.file(c.path));
        EXPECT_EQ(files.last_error_kind(), c.kind);
    }
}

TEST(PosixDriverFiles, WritesOverTheStartWithoutTruncating) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2, 3, 4, 5, 6});
    PosixDriverFiles files;
    auto file = files.open_read_write(dir.file("D.COM"));
    ASSERT_NE(file, nullptr);
    const uint8_t head[] = {9, 8};
    EXPECT_EQ(file->write(head, 0), 0);  // nothing to write is no failure
    errno = EIO;                         // left by some earlier call
    EXPECT_EQ(file->write(head, 2), 2);
    EXPECT_EQ(file->error(), 0);
    EXPECT_TRUE(file->sync());
    EXPECT_TRUE(file->close());
    EXPECT_EQ(read_file(dir.file("D.COM")), (std::vector<uint8_t>{9, 8, 3, 4, 5, 6}));
    EXPECT_EQ(files.open_read_write(dir.file("NONE.COM")), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("NONE.COM")));
}

// A file that may grow no further (a file size limit; a full disk alike) takes what fits and then
// refuses: a write tells how much it put, or -1 where it put nothing, and the reason either way.
TEST(PosixDriverFiles, AWriteCutShortTellsWhatItPutAndWhy) {
    struct Case {
        rlim_t limit;
        long put;
    };
    for (const Case c : {Case{0, -1}, Case{1, 1}, Case{5, 5}}) {
        SCOPED_TRACE(c.limit);
        TempFolder dir;
        write_file(dir.file("D.COM"), {1, 2, 3, 4, 5, 6});
        PosixDriverFiles files;
        auto file = files.open_read_write(dir.file("D.COM"));
        ASSERT_NE(file, nullptr);
        const uint8_t bytes[] = {9, 9, 9, 9, 9, 9, 9, 9};
        long put = 0;
        {
            const testing::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            put = file->write(bytes, sizeof bytes);
        }
        EXPECT_EQ(put, c.put);
        EXPECT_EQ(file->error(), EFBIG);
        EXPECT_TRUE(file->close());
        std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6};
        std::fill_n(expected.begin(), std::max(c.put, 0L), 9);
        EXPECT_EQ(read_file(dir.file("D.COM")), expected);  // never resized
    }
}

// A file object once closed leaves every descriptor alone, descriptor 0 too.
TEST(PosixDriverFiles, AClosedFileClosesNothingMore) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2, 3});
    PosixDriverFiles files;
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(spare, 0);
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);  // -1 where it is closed
    ASSERT_EQ(::dup2(spare, STDIN_FILENO), STDIN_FILENO);
    {
        auto file = files.open_read_write(dir.file("D.COM"));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->close());
    }
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1) << "descriptor 0 was closed";
    if (saved >= 0) {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    } else {
        ::close(STDIN_FILENO);
    }
    ::close(spare);
}

// A read at the end of the file gives 0, and only a read that fails gives -1 with its reason:
// the load tells a driver cut short from one it could not read.
TEST(PosixDriverFiles, AReadAtTheEndGivesNothingAndAFailedReadSaysWhy) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2, 3, 4, 5, 6});
    PosixDriverFiles files;
    auto file = files.open_read_only(dir.file("D.COM"));
    ASSERT_NE(file, nullptr);
    uint8_t buffer[10] = {};
    EXPECT_EQ(file->read(buffer, 4), 4);
    EXPECT_EQ(file->read(buffer, sizeof buffer), 2);
    EXPECT_EQ(buffer[1], 6);
    errno = EIO;  // left by some earlier call: the end is no failure whatever errno holds
    EXPECT_EQ(file->read(buffer, sizeof buffer), 0);
    EXPECT_EQ(file->error(), 0);
    // The memory of a process is a regular file whose first page is never mapped.
    auto unreadable = files.open_read_only("/proc/self/mem");
    if (unreadable == nullptr) {
        GTEST_SKIP() << "no /proc/self/mem here";
    }
    EXPECT_EQ(unreadable->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(unreadable->error(), EIO);
}

// Where the run has no standard input, a driver file (or its folder) may get descriptor 0: it is
// found and read as any other, and a file object that goes without a close still takes its
// descriptor, and so its lock, with it: the next run's lock is not refused.
TEST(PosixDriverFiles, ADriverFileOnDescriptorZeroIsReadAndItsLockGoesWithIt) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2, 3});
    PosixDriverFiles files;
    testing::ClosedStandardInput closed;
    EXPECT_EQ(files.find(dir.file("d.com")), dir.file("D.COM"));
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<DriverFile> file = files.open_to_lock(dir.file("D.COM"));
        ASSERT_NE(file, nullptr) << run;
        EXPECT_TRUE(file->lock()) << "run " << run << ": " << std::strerror(file->error());
        uint8_t buffer[4] = {};
        EXPECT_EQ(file->read(buffer, sizeof buffer), 3) << run;
        EXPECT_EQ(buffer[2], 3) << run;
    }
    // So may a new file, such as a backup's copy.
    EXPECT_NE(files.create_new(dir.file("NEW.TMP"), 0600), nullptr)
        << std::strerror(files.last_error());
    // The folder's flush after a backup's rename may get descriptor 0 too.
    EXPECT_TRUE(files.flush_folder(dir.file("D.COM"))) << std::strerror(files.last_error());
}

}  // namespace
}  // namespace kormix

namespace kormix {
namespace {

// What a name is, as the backup and the name question look at it: a link that leads nowhere is
// an entry a rename replaces, so it is there but missing, with no error; a link that leads only
// to itself cannot be looked at, and says why.
TEST(PosixDriverFiles, LookingAtANameTellsWhatIsThereAndWhyNot) {
    TempFolder dir;
    testing::write_file(dir.file("D.COM"), std::vector<uint8_t>(700, 0x11));
    ASSERT_EQ(::mkdir(dir.file("SUB").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.file("NOWHERE").c_str(), dir.file("GONE").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("LOOP").c_str(), dir.file("LOOP").c_str()), 0);
    struct Case {
        const char* name;
        NameKind kind;
        const char* entry;  // the path told, in the folder; empty for none
        int error;
    };
    const Case cases[] = {
        {"d.com", NameKind::regular, "D.COM", 0},   {"SUB", NameKind::folder, "SUB", 0},
        {"NONE", NameKind::missing, "", 0},         {"GONE", NameKind::missing, "GONE", 0},
        {"LOOP", NameKind::missing, "LOOP", ELOOP},
    };
    PosixDriverFiles files;
    for (const Case& c : cases) {
        const NameStatus status = files.look_at(dir.file(c.name));
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(status.path, *c.entry != '\0' ? dir.file(c.entry) : std::string()) << c.name;
        EXPECT_EQ(status.error, c.error) << c.name;
    }
    EXPECT_EQ(files.look_at(dir.file("D.COM")).identity.length, 700u);
}

// A name the system will not follow (a link that leads only to itself, a name too long) is told
// with its reason, and not as a file that exists; the name as given, whichever of its two forms
// found the failure.
TEST(PosixDriverFiles, ANameThatCannotBeOpenedIsToldForWhatItIs) {
    TempFolder dir;
    ASSERT_EQ(::symlink(dir.file("LOOP").c_str(), dir.file("LOOP").c_str()), 0);
    const std::string long_name = dir.file(std::string(300, 'a'));
    const struct {
        std::string name;
        std::string line;
    } cases[] = {
        {dir.file("LOOP"),
         "File " + dir.file("LOOP") + " cannot be opened: Too many levels of symbolic links"},
        {long_name,
         "File " + long_name + " cannot exist: its name is too long (File name too long)."},
    };
    PosixDriverFiles files;
    for (const auto& c : cases) {
        QuietRun<> quiet(files);
        EXPECT_THROW(find_driver_file(quiet.run, c.name, NameSource::given), FatalStop);
        EXPECT_EQ(quiet.output(),
                  "\n" + c.line + "\nPlease re-run this program with a different driver name.\n")
            << c.name;
    }
}

// The pieces a backup is made of: a new file that is never one already there (nor written
// through a link), a rename over the older one, the removal of what is left.
TEST(PosixDriverFilesBackupSteps, ANewFileIsNeverAnOldOneAndARenameReplacesWhole) {
    testing::TempFolder folder;
    const std::vector<uint8_t> bytes(5000, 0x5A);
    testing::write_file(folder.file("D.COM"), bytes);
    testing::write_file(folder.file("D.BAK"), {1, 2, 3});
    ASSERT_EQ(::symlink(folder.file("D.COM").c_str(), folder.file("LINK").c_str()), 0);
    PosixDriverFiles files;
    std::unique_ptr<DriverFile> file = files.open_read_only(folder.file("D.COM"));
    ASSERT_NE(file, nullptr);
    const uint8_t change[] = {0};
    EXPECT_LT(file->write(change, 1), 1);
    EXPECT_TRUE(file->close());

    for (const char* there : {"D.BAK", "LINK"}) {
        EXPECT_EQ(files.create_new(folder.file(there), 0600), nullptr) << there;
        EXPECT_EQ(files.last_error(), EEXIST) << there;
    }
    EXPECT_EQ(testing::read_file(folder.file("D.COM")), bytes);
    std::unique_ptr<DriverFile> copy = files.create_new(folder.file("D.NEW"), 0640);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    EXPECT_TRUE(copy->sync());
    EXPECT_TRUE(copy->close());
    struct stat st {};
    ASSERT_EQ(::stat(folder.file("D.NEW").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // whatever the umask

    EXPECT_TRUE(files.rename_over(folder.file("D.NEW"), folder.file("D.BAK")));
    EXPECT_EQ(testing::read_file(folder.file("D.BAK")), bytes);
    EXPECT_TRUE(files.flush_folder(folder.file("D.BAK")));
    EXPECT_FALSE(files.rename_over(folder.file("D.NEW"), folder.file("D.BAK")));
    EXPECT_EQ(files.last_error(), ENOENT);
    EXPECT_FALSE(files.flush_folder(folder.file("no/such/folder/D.BAK")));
    EXPECT_EQ(files.last_error(), ENOENT);
    std::vector<std::string> names = files.folder_names(folder.path() + "/");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "D.BAK", "D.COM", "LINK"}));
    EXPECT_TRUE(files.remove(folder.file("LINK")));
    EXPECT_FALSE(files.remove(folder.file("LINK")));
    EXPECT_EQ(testing::read_file(folder.file("D.COM")), bytes);
}

}  // namespace
}  // namespace kormix
