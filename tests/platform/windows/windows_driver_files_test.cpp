/*
 * Checks the Windows driver file layer against real files in a temporary folder: looking up,
 * opening, locking, creating, renaming and removing. The tests ask a `WindowsDriverFiles` for file
 * objects, act through them, and then read the disk back by separate means, so an error in the
 * layer cannot hide itself. Failures show as null, false or an empty result, with the reason read
 * from the object that failed. `DeepFolder` supplies the long paths and calls the system directly.
 */
#include "platform/windows/windows_driver_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "support/program_run.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(WindowsDriverFiles, FindsTheFileTheSystemOpensAndNoOther) {
    TempFolder dir;
    write_file(dir.file("MYDRV.COM"), {1, 2, 3});
    std::filesystem::create_directory(dir.file("FOLDER.COM"));
    WindowsDriverFiles files;
    struct Case {
        std::string name;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {dir.file("MYDRV.COM"), dir.file("MYDRV.COM")},
        // The system matches regardless of case; the name found is the folder's own.
        {dir.file("mydrv.com"), dir.file("MYDRV.COM")},
        {dir.file("mydrv"), std::nullopt},
        {dir.file("FOLDER.COM"), std::nullopt},
        // Devices are no driver files, whatever folder they seem to be in.
        {"NUL", std::nullopt},
        {dir.file("NUL"), std::nullopt},
        {"CON", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files.find(c.name), c.found);
    }
    // Opening must refuse what `find` refuses, so neither a folder nor a device yields a file
    // object.
    EXPECT_EQ(files.open_read_write(dir.file("FOLDER.COM")), nullptr);
    EXPECT_EQ(files.open_read_write("NUL"), nullptr);
    // A device that cannot be opened (CON without a console) is a device all the same, not a
    // file that is there and fails.
    EXPECT_EQ(files.find("NUL"), std::nullopt);
    // Read straight after each `find`, since it tells of the last failure only.
    EXPECT_EQ(files.last_error_kind(), "a device");
    EXPECT_EQ(files.find("CON"), std::nullopt);
    EXPECT_EQ(files.last_error_kind(), "a device");
}

TEST(WindowsDriverFiles, WritesOverTheStartWithoutTruncating) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2, 3, 4, 5, 6});
    WindowsDriverFiles files;
    auto file = files.open_read_write(dir.file("d.com"));
    ASSERT_NE(file, nullptr);
    uint8_t head[4] = {};
    EXPECT_EQ(file->read(head, 4), 4);
    EXPECT_EQ(head[3], 4);
    EXPECT_TRUE(file->close());
    // Opened afresh so that the write begins at offset 0 and not at 4, where the read left off.
    file = files.open_read_write(dir.file("D.COM"));
    ASSERT_NE(file, nullptr);
    const uint8_t new_head[] = {9, 8};
    EXPECT_EQ(file->write(new_head, 2), 2);
    EXPECT_TRUE(file->sync());
    EXPECT_TRUE(file->close());
    // The two new bytes replace 1 and 2 and the length stays 6; an open that truncated would leave
    // only 9 and 8.
    EXPECT_EQ(read_file(dir.file("D.COM")), (std::vector<uint8_t>{9, 8, 3, 4, 5, 6}));
    // A missing file must be refused and not created, so that a mistyped name leaves nothing
    // behind.
    EXPECT_EQ(files.open_read_write(dir.file("NONE.COM")), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("NONE.COM")));
}

// The hold lasts as long as the open file does, past its close, so that a save whose close
// failed can still put the old bytes back before a Ctrl-C may end the program.
TEST(WindowsDriverFiles, HoldsFromTheOpenUntilTheFileIsGone) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2});
    int holds = 0;
    // The pointer holds null but still owns its deleter, which runs once when the last owner lets
    // go. The count therefore shows how many holds are alive.
    WindowsDriverFiles files([&holds] {
        ++holds;
        return std::shared_ptr<void>(nullptr, [&holds](void*) { --holds; });
    });
    auto file = files.open_read_write(dir.file("D.COM"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(holds, 1);
    EXPECT_TRUE(file->close());
    EXPECT_EQ(holds, 1);
    file.reset();
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(files.open_read_write(dir.file("NONE.COM")), nullptr);
    // A failed open must leave no hold behind, because no file object exists that could release it
    // later.
    EXPECT_EQ(holds, 0);
}

// A folder deep enough that its files' paths are longer than the file API's classic limit of 260
// characters, made and removed through the \\?\ form that has no such limit.
class DeepFolder {
public:
    explicit DeepFolder(const std::string& base) : path_(base) {
        // Each level adds a slash and 48 letters. Six levels make 6 * 49 = 294 characters and
        // "/MYDRV.COM" adds 10 more, so the file's path passes 300 whatever the base is.
        for (int depth = 0; depth < 6; ++depth) {
            path_ += "/" + std::string(48, static_cast<char>('a' + depth));
            // Parents are recorded before their children, which lets the destructor walk the list
            // backwards.
            made_.push_back(path_);
            ::CreateDirectoryW(whole(path_).c_str(), nullptr);
        }
    }
    // Files go first and then the deepest folder, because `RemoveDirectoryW` takes only empty
    // folders. A test that leaves a file of another name here must add it to the list, or the
    // folders stay behind.
    ~DeepFolder() {
        for (const char* name : {"MYDRV.COM", "MYDRV.BAK"}) {
            ::DeleteFileW(whole(file(name)).c_str());
        }
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            ::RemoveDirectoryW(whole(*it).c_str());
        }
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // The system does not normalise a path behind this prefix, so `GetFullPathNameW` must first
    // make it absolute and turn its slashes into backslashes. Each char is widened by itself,
    // which is right for ASCII paths.
    static std::wstring whole(const std::string& path) {
        std::wstring full(32768, L'\0');
        const DWORD length =
            ::GetFullPathNameW(std::wstring(path.begin(), path.end()).c_str(),
                               static_cast<DWORD>(full.size()), full.data(), nullptr);
        // The returned length leaves out the terminator, so this drops just the unused tail of the
        // buffer.
        full.resize(length);
        return L"\\\\?\\" + full;
    }
    static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
        const HANDLE file = ::CreateFileW(whole(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A failed assertion returns from this function only, which is why it returns void; the
        // calling test goes on.
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        EXPECT_TRUE(
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        ::CloseHandle(file);
    }
    // Gives at most 64 bytes, and none if the file cannot be opened, so a missing file fails the
    // caller's comparison.
    static std::vector<uint8_t> read(const std::string& path) {
        std::vector<uint8_t> bytes(64);
        const HANDLE file = ::CreateFileW(whole(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return {};
        }
        DWORD got = 0;
        ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        ::CloseHandle(file);
        bytes.resize(got);
        return bytes;
    }

private:
    std::string path_;
    std::vector<std::string> made_;
};

TEST(WindowsDriverFiles, WorksOnPathsLongerThanTheClassicLimit) {
    TempFolder dir;
    // Declared after `dir` and before the file objects, so those are destroyed first, then this
    // folder, then its base. No file object still holds a file open when the destructor deletes
    // it.
    const DeepFolder deep(dir.path());
    // Guards the setup: with a shorter path the test would pass without reaching the limit.
    ASSERT_GT(deep.file("MYDRV.COM").size(), 300u);
    DeepFolder::write(deep.file("MYDRV.COM"), {1, 2, 3, 4});
    WindowsDriverFiles files;
    EXPECT_EQ(files.find(deep.file("mydrv.com")), deep.file("MYDRV.COM"));
    EXPECT_EQ(files.find(deep.file("NONE.COM")), std::nullopt);

    auto file = files.open_read_write(deep.file("MYDRV.COM"));
    ASSERT_NE(file, nullptr);
    const uint8_t head[] = {9, 8};
    EXPECT_EQ(file->write(head, 2), 2);
    EXPECT_TRUE(file->sync());
    EXPECT_TRUE(file->close());
    EXPECT_EQ(DeepFolder::read(deep.file("MYDRV.COM")), (std::vector<uint8_t>{9, 8, 3, 4}));

    auto source = files.open_read_only(deep.file("MYDRV.COM"));
    ASSERT_NE(source, nullptr);
    std::unique_ptr<DriverFile> copy = files.create_new(deep.file("MYDRV.NEW"), 0644);
    ASSERT_NE(copy, nullptr);
    uint8_t all[4] = {};
    EXPECT_EQ(source->read(all, 4), 4);
    EXPECT_EQ(copy->write(all, 4), 4);
    EXPECT_TRUE(copy->close());
    // No MYDRV.BAK exists yet, so this also shows that the rename needs no older file to replace.
    EXPECT_TRUE(files.rename_over(deep.file("MYDRV.NEW"), deep.file("MYDRV.BAK")));
    EXPECT_EQ(DeepFolder::read(deep.file("MYDRV.BAK")), (std::vector<uint8_t>{9, 8, 3, 4}));
    const NameStatus backup = files.look_at(deep.file("mydrv.bak"));
    EXPECT_EQ(backup.kind, NameKind::regular);
    EXPECT_EQ(backup.path, deep.file("MYDRV.BAK"));
}

// The lock keeps a second open out, and lies where no write of the driver's bytes meets it.
TEST(WindowsDriverFiles, TheLockKeepsOtherOpensOutButNotTheWrite) {
    TempFolder dir;
    write_file(dir.file("D.COM"), {1, 2, 3, 4});
    WindowsDriverFiles files;
    auto first = files.open_read_only(dir.file("D.COM"));
    // The same file under another letter case: the lock must hold for the file, not for one
    // spelling of its name.
    auto second = files.open_read_only(dir.file("d.com"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->lock());
    EXPECT_FALSE(second->lock());
    EXPECT_EQ(second->error(), EWOULDBLOCK);
    auto writer = files.open_read_write(dir.file("D.COM"));
    ASSERT_NE(writer, nullptr);
    const uint8_t head[] = {9, 8};
    // Windows enforces a byte range lock against writes through other handles, so a lock covering
    // bytes 0 and 1 would make this fail.
    EXPECT_EQ(writer->write(head, 2), 2);
    EXPECT_TRUE(writer->close());
    EXPECT_EQ(read_file(dir.file("D.COM")), (std::vector<uint8_t>{9, 8, 3, 4}));
    // Closing gives the lock up at once, though the object itself still exists.
    EXPECT_TRUE(first->close());
    EXPECT_TRUE(second->lock());
}

TEST(WindowsDriverFiles, LooksAtANameInItsOwnLetterCaseAndCopiesAFileInPlace) {
    TempFolder dir;
    const std::vector<uint8_t> bytes(300000, 0x5A);
    write_file(dir.file("D.COM"), bytes);
    write_file(dir.file("D.bak"), {1, 2, 3});
    std::filesystem::create_directory(dir.file("F.BAK"));
    WindowsDriverFiles files;
    const NameStatus backup = files.look_at(dir.file("D.BAK"));
    EXPECT_EQ(backup.kind, NameKind::regular);
    EXPECT_EQ(backup.path, dir.file("D.bak"));
    EXPECT_EQ(files.look_at(dir.file("F.BAK")).kind, NameKind::folder);
    EXPECT_EQ(files.look_at(dir.file("NONE.BAK")).kind, NameKind::missing);

    // A new file is never one already there, whatever its letter case; a rename replaces the
    // older one under the name it has.
    EXPECT_EQ(files.create_new(dir.file("d.BAK"), 0644), nullptr);
    EXPECT_EQ(files.last_error(), EEXIST);
    std::unique_ptr<DriverFile> copy = files.create_new(dir.file("D.NEW"), 0644);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    EXPECT_TRUE(copy->sync());
    EXPECT_TRUE(copy->close());
    // `backup.path` carries the folder's own spelling, so the replaced file is still called D.bak
    // afterwards.
    EXPECT_TRUE(files.rename_over(dir.file("D.NEW"), backup.path));
    EXPECT_TRUE(files.flush_folder(backup.path));
    EXPECT_EQ(read_file(dir.file("D.bak")), bytes);
    // Bound to fail: D.NEW went away with the rename, and the target's folder does not exist.
    EXPECT_FALSE(files.rename_over(dir.file("D.NEW"), dir.file("no\\such\\D.BAK")));
    std::vector<std::string> names = files.folder_names(dir.path() + "\\");
    // The file system decides the order of the names, so they are sorted. By byte value 'C' comes
    // before 'b', which puts D.COM ahead of D.bak.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "D.COM", "D.bak", "F.BAK"}));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string(), "D.BAK") << "a second file beside D.bak";
    }
    EXPECT_TRUE(files.remove(dir.file("D.bak")));
    EXPECT_FALSE(files.remove(dir.file("D.bak")));
}

}  // namespace
}  // namespace kormix
