// The memory image's write back when the disk fails under it: only the changed bytes are written,
// the file ends holding the old image or the new one, and the message says which.
#include "memory_image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "memory/flat_memory.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// A sparse image on a nearly full disk: the bytes before `allocated_end` have their blocks, the
// rest are holes, and a write into a hole takes room the disk has only `room` bytes of. A write
// that finds no room fails with ENOSPC and so, with `restore_fails`, does every write after it;
// with `flush_fails` the first flush fails.
class FailingMemoryImageFile : public DiskMemoryImageFile {
public:
    FailingMemoryImageFile(std::string path, DriverFiles& files, size_t allocated_end, size_t room)
        : DiskMemoryImageFile(std::move(path), files),
          room_(room),
          allocated_(FlatMemory::size, false) {
        std::fill(allocated_.begin(), allocated_.begin() + allocated_end, true);
    }

    bool restore_fails = false;
    bool flush_fails = false;

private:
    long write_at(const uint8_t* buffer, size_t length, uint64_t offset) override {
        if (failed_ && restore_fails) {
            errno = EIO;
            return -1;
        }
        size_t fits = 0;
        for (; fits < length; ++fits) {
            const size_t at = offset + fits;
            if (!allocated_.at(at)) {
                if (room_ == 0) {
                    break;
                }
                --room_;
                allocated_[at] = true;
            }
        }
        if (fits == 0) {
            failed_ = true;
            errno = ENOSPC;
            return -1;
        }
        return DiskMemoryImageFile::write_at(buffer, fits, offset);
    }
    bool flush() override {
        if (flush_fails && !failed_) {
            failed_ = true;
            errno = EIO;
            return false;
        }
        return DiskMemoryImageFile::flush();
    }

    size_t room_;
    std::vector<bool> allocated_;
    bool failed_ = false;
};

TEST(MemoryImageFile, AWriteBackTouchesOnlyTheChangedBytesAndAFailedOneLeavesTheOldImageWhole) {
    enum class After { new_image, old_image, partly_written };
    struct Span {
        size_t start;
        size_t length;
    };
    struct Case {
        const char* name;
        size_t allocated_end;
        size_t room;
        std::vector<Span> changes;
        bool restore_fails;
        bool flush_fails;
        int error;  // what the failed write or flush says
        After after;
    };
    const size_t resident = 0x2000 * 16;
    const size_t written = 0x21000;  // the bytes given to the image, the rest left a hole
    const std::vector<Span> update = {{resident, 301}};
    const std::vector<Span> into_hole = {{resident, 301}, {0x80000, 100}};
    const Case cases[] = {
        {"the resident update lies where the file has blocks", written, 0, update, false, false, 0,
         After::new_image},
        {"the disk fills in a hole after a span went in", written, 40, into_hole, false, false,
         ENOSPC, After::old_image},
        {"a span runs from the blocks into a hole",
         written,
         0,
         {{resident, 301}, {written - 50, 200}},
         false,
         false,
         ENOSPC,
         After::old_image},
        {"a wholly sparse image takes none of it", 0, 0, update, false, false, ENOSPC,
         After::old_image},
        {"the flush fails", written, 0, update, false, true, EIO, After::old_image},
        {"the old bytes cannot be put back either", written, 40, into_hole, true, false, ENOSPC,
         After::partly_written},
    };
    const std::unique_ptr<Platform> platform = make_platform();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("pc.img");
        std::vector<uint8_t> old_image(FlatMemory::size, 0);
        std::fill(old_image.begin(), old_image.begin() + c.allocated_end, 0x11);
        write_file(path, {old_image.begin(), old_image.begin() + c.allocated_end});
        std::filesystem::resize_file(path, FlatMemory::size);
        // A run's file holds its lock until the run ends; the next run's comes after.
        auto file = std::make_unique<FailingMemoryImageFile>(path, platform->files(),
                                                             c.allocated_end, c.room);
        file->restore_fails = c.restore_fails;
        file->flush_fails = c.flush_fails;
        std::vector<uint8_t> loaded;
        std::string problem;
        ASSERT_TRUE(file->load(loaded, problem)) << problem;
        ASSERT_TRUE(loaded == old_image);
        std::vector<uint8_t> new_image = loaded;
        for (const Span& span : c.changes) {
            std::fill(new_image.begin() + span.start, new_image.begin() + span.start + span.length,
                      0x22);
        }
        const bool stored = file->store(new_image, problem);
        EXPECT_EQ(stored, c.after == After::new_image) << problem;
        if (!stored) {
            const std::string says =
                c.after == After::old_image
                    ? "; it holds its old bytes again, so the resident copy there is unchanged"
                    : "; its old bytes could not be put back either (" +
                          std::string(std::strerror(EIO)) +
                          "), so it is partly written until the next run puts them back from its "
                          "journal " +
                          path + ".kormix-journal";
            EXPECT_EQ(problem, "cannot write memory file '" + path +
                                   "' back: " + std::strerror(c.error) + says);
        }
        const std::vector<uint8_t> after = read_file(path);
        ASSERT_EQ(after.size(), FlatMemory::size);  // never resized
        switch (c.after) {
            case After::new_image:
                EXPECT_TRUE(after == new_image);
                break;
            case After::old_image:
                EXPECT_TRUE(after == old_image);
                break;
            case After::partly_written:
                EXPECT_TRUE(after != old_image && after != new_image);
                break;
        }
        // The next run finds the old image, put back from the journal where it was left.
        file.reset();
        DiskMemoryImageFile next(path, platform->files());
        std::vector<uint8_t> found;
        ASSERT_TRUE(next.load(found, problem)) << problem;
        EXPECT_TRUE(found == (c.after == After::new_image ? new_image : old_image));
        EXPECT_EQ(next.note().empty(), c.after != After::partly_written) << next.note();
        EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"pc.img"});
    }
}

}  // namespace
}  // namespace kormix
