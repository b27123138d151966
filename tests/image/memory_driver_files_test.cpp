#include "image/memory_driver_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kormix {
namespace {

// The in-memory files keep the contract of a real file: a read at the end gives 0, a read or a
// write that fails gives -1 with the fault's error, and a short write gives the count it put.
TEST(MemoryDriverFiles, TellsTheEndAndAShortWriteFromAFailure) {
    struct Case {
        const char* name;
        MemoryDriverFiles::Faults faults;
        long read, again;  // a read of 4 bytes, then one of 10
        long written;      // a write of 5 bytes
        int error;         // error() after the write
    };
    MemoryDriverFiles::Faults none;
    MemoryDriverFiles::Faults read;
    read.read = true;
    read.error = EIO;
    MemoryDriverFiles::Faults write;
    write.write = true;
    write.error = EFBIG;
    MemoryDriverFiles::Faults short_write;
    short_write.short_write = true;
    const Case cases[] = {
        {"no fault", none, 4, 2, 5, 0},
        {"reads fail", read, -1, -1, 5, EIO},
        {"writes fail", write, 4, 2, -1, EFBIG},
        {"writes come short", short_write, 4, 2, 3, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDriverFiles files;
        files.add_file("D.COM", {1, 2, 3, 4, 5, 6});
        files.faults = c.faults;
        auto file = files.open_read_write("D.COM");
        ASSERT_NE(file, nullptr);
        uint8_t buffer[10] = {};
        EXPECT_EQ(file->read(buffer, 4), c.read);
        EXPECT_EQ(file->read(buffer, sizeof buffer), c.again);
        if (c.again > 0) {
            EXPECT_EQ(file->read(buffer, sizeof buffer), 0);  // the end, not an error
            EXPECT_EQ(file->error(), 0);
        }
        ASSERT_TRUE(file->rewind());
        const uint8_t head[] = {9, 9, 9, 9, 9};
        EXPECT_EQ(file->write(head, sizeof head), c.written);
        EXPECT_EQ(file->error(), c.error);
        EXPECT_EQ(files.writes(), 1);  // a failed write counts as one too
        std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6};
        for (long i = 0; i < c.written; ++i) {
            expected[static_cast<size_t>(i)] = 9;
        }
        EXPECT_EQ(files.contents("D.COM"), expected);
    }
}

// The fault tests fail each operation in turn by its number: the n-th, counted from 1 with the
// open, fails once, and none before or after it.
TEST(MemoryDriverFiles, TheNthOperationCountedFromTheOpenFailsOnce) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        MemoryDriverFiles files;
        files.add_file("D.COM", {1, 2, 3});
        files.faults.fail_operation = n;
        std::vector<bool> failed;
        std::unique_ptr<DriverFile> file = files.open_read_write("D.COM");
        failed.push_back(file == nullptr);
        if (!file) {
            file = files.open_read_write("D.COM");
            ASSERT_NE(file, nullptr);
        }
        uint8_t buffer[3] = {};
        failed.push_back(file->read(buffer, sizeof buffer) < 0);
        failed.push_back(!file->rewind());
        failed.push_back(file->read(buffer, sizeof buffer) < 0);
        std::vector<bool> expected(4, false);
        expected[static_cast<size_t>(n - 1)] = true;
        EXPECT_EQ(failed, expected);
        EXPECT_EQ(files.operations(), n == 1 ? 5 : 4);
    }
}

// An open that cannot be had gives no file and says why, for reading and writing alike; a file
// that may only be read opens for reading.
TEST(MemoryDriverFiles, AnOpenThatCannotBeHadSaysWhy) {
    struct Case {
        const char* name;
        const char* path;
        bool read_only_opens_fail;
        int read_write_error;  // 0: it opens
        int read_only_error;
    };
    const Case cases[] = {
        {"missing", "NONE.COM", false, ENOENT, ENOENT},
        {"unreadable", "SECRET.COM", false, EACCES, EACCES},
        {"read-only", "KEPT.COM", false, EACCES, 0},
        {"a folder", "DIR.COM", false, 0, 0},
        {"fine", "D.COM", false, 0, 0},
        {"read-only opens fail", "D.COM", true, 0, EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDriverFiles files;
        files.add_file("D.COM", {1, 2, 3});
        files.add_file("SECRET.COM", {1, 2, 3}, false, false);
        files.add_file("KEPT.COM", {1, 2, 3}, true, false);
        files.add_folder("DIR.COM");
        files.faults.read_only_open = c.read_only_opens_fail;
        files.faults.error = EROFS;
        const bool folder = std::string(c.path) == "DIR.COM";
        auto read_write = files.open_read_write(c.path);
        EXPECT_EQ(read_write != nullptr, c.read_write_error == 0 && !folder);
        if (read_write == nullptr) {
            EXPECT_EQ(files.last_error(), c.read_write_error);
            EXPECT_EQ(files.last_error_path(), c.path);
        }
        read_write.reset();
        auto read_only = files.open_read_only(c.path);
        EXPECT_EQ(read_only != nullptr, c.read_only_error == 0 && !folder);
        if (read_only == nullptr) {
            EXPECT_EQ(files.last_error(), c.read_only_error);
            EXPECT_EQ(files.last_error_kind().empty(), !folder);
        }
    }
}

// A name found only in other letter case, where no match can be used, is told by the first
// match in byte order that was refused: a file that may not be read, or something that is no file.
TEST(MemoryDriverFiles, ANameMatchedOnlyByWhatCannotBeUsedIsToldByItsFirstMatch) {
    for (const bool unreadable_first : {true, false}) {
        SCOPED_TRACE(unreadable_first ? "unreadable file first" : "folder first");
        MemoryDriverFiles files;
        const std::string first = "D.COM";
        const std::string second = "D.cOM";
        files.add_file(unreadable_first ? first : second, {1}, false, false);
        files.add_folder(unreadable_first ? second : first);
        EXPECT_EQ(files.find("d.com"), std::nullopt);
        EXPECT_EQ(files.last_error_path(), first);
        if (unreadable_first) {
            EXPECT_EQ(files.last_error(), EACCES);
            EXPECT_EQ(files.last_error_kind(), "");
        } else {
            EXPECT_NE(files.last_error_kind(), "");
        }
    }
}

// A removal takes the name; a name that is not there says so, as the backup's clean-up expects.
TEST(MemoryDriverFiles, ARemovalTakesTheNameAndOneOfAMissingNameSaysItIsGone) {
    MemoryDriverFiles files;
    files.add_file("D.COM", {1, 2, 3});
    EXPECT_TRUE(files.remove("D.COM"));
    EXPECT_FALSE(files.has_file("D.COM"));
    EXPECT_FALSE(files.remove("D.COM"));
    EXPECT_EQ(files.last_error(), ENOENT);
}

// A file read in pieces gives all its bytes, then 0 for its end; a read that fails gives -1 with
// its reason, never an end, so a copy cannot pass a failure off as a shorter file.
TEST(MemoryDriverFiles, ReadsInPiecesToTheEndAndTellsAFailedReadFromTheEnd) {
    std::vector<uint8_t> bytes(200 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    MemoryDriverFiles files;
    files.add_file("D.COM", bytes);
    auto file = files.open_read_only("D.COM");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> read_back;
    std::vector<uint8_t> piece(64 * 1024);
    for (long got = 0; (got = file->read(piece.data(), piece.size())) != 0;) {
        ASSERT_GT(got, 0);
        read_back.insert(read_back.end(), piece.begin(), piece.begin() + got);
    }
    EXPECT_EQ(read_back, bytes);

    ASSERT_TRUE(file->rewind());
    files.faults.read = true;
    EXPECT_EQ(file->read(piece.data(), piece.size()), -1);
    EXPECT_EQ(file->error(), EIO);
}

}  // namespace
}  // namespace kormix
