// The memory image's write back when the disk fails under it: the file ends holding the old image
// or the new one, and the message says which.
#include "memory_image_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "memory/flat_memory.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The disk's faults, counted in calls: the write that comes short and the calls after it fail.
class FailingMemoryImageFile : public DiskMemoryImageFile {
public:
    using DiskMemoryImageFile::DiskMemoryImageFile;

    size_t write_limit = SIZE_MAX;  // the bytes the disk takes before it is full
    bool restore_fails = false;     // the writes after the first failure fail too
    bool flush_fails = false;

private:
    long write_at(const uint8_t* buffer, size_t length, uint64_t offset) override {
        if (failed_ && restore_fails) {
            errno = EIO;
            return -1;
        }
        if (!failed_ && offset + length > write_limit) {
            if (offset < write_limit) {
                return DiskMemoryImageFile::write_at(buffer, write_limit - offset, offset);
            }
            failed_ = true;
            errno = ENOSPC;
            return -1;
        }
        return DiskMemoryImageFile::write_at(buffer, length, offset);
    }
    bool flush() override {
        if (flush_fails && !failed_) {
            failed_ = true;
            errno = EIO;
            return false;
        }
        return DiskMemoryImageFile::flush();
    }

    bool failed_ = false;
};

TEST(MemoryImageFile, AFailedWriteBackLeavesTheOldImageWholeAndSaysSo) {
    struct Case {
        const char* name;
        size_t write_limit;
        bool restore_fails;
        bool flush_fails;
        int error;  // what the failed write or flush says
        bool old_image_after;
    };
    const size_t resident = 0x2000 * 16;
    const Case cases[] = {
        {"the disk fills part-way", resident + 157, false, false, ENOSPC, true},
        {"the flush fails", SIZE_MAX, false, true, EIO, true},
        {"the old bytes cannot be put back either", resident + 157, true, false, ENOSPC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("pc.img");
        std::vector<uint8_t> old_image(FlatMemory::size, 0x11);
        write_file(path, old_image);
        FailingMemoryImageFile file(path);
        file.write_limit = c.write_limit;
        file.restore_fails = c.restore_fails;
        file.flush_fails = c.flush_fails;
        std::vector<uint8_t> loaded;
        std::string problem;
        ASSERT_TRUE(file.load(loaded, problem)) << problem;
        std::vector<uint8_t> new_image = loaded;
        for (size_t at = resident; at < resident + 301; ++at) {
            new_image[at] = 0x22;
        }
        EXPECT_FALSE(file.store(new_image, problem));
        const std::string says =
            c.old_image_after
                ? "; it holds its old bytes again, so the resident copy there is unchanged"
                : "; its old bytes could not be put back either (" +
                      std::string(std::strerror(EIO)) + "), so it is partly written";
        EXPECT_EQ(problem,
                  "cannot write memory file '" + path + "' back: " + std::strerror(c.error) + says);
        const std::vector<uint8_t> after = read_file(path);
        ASSERT_EQ(after.size(), FlatMemory::size);  // never resized
        if (c.old_image_after) {
            EXPECT_TRUE(after == old_image);
        } else {
            EXPECT_TRUE(after != old_image && after != new_image);
        }
    }
}

}  // namespace
}  // namespace kormix
