// A save into a disk image cut short at each of its writes, as a kill or a power loss would cut
// it: once the next run has started, the driver is wholly its old bytes or wholly its new ones,
// read back with mtools, and no journal is left. And a journal that does not fit the image is
// refused and kept.
#include <gtest/gtest.h>

#include <memory>

#include "console/gated_screen.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "disk_image/image_driver_files.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "image/span_journal.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"
#include "run/named_settings.h"
#include "support/disk_images.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::RawVolume;
using testing::TempFolder;

// Where the process stops: nothing after it reaches the files.
struct Killed {};

// The host's files in memory, ended at their `kill_at`-th change (a write, a flush, a file made
// or removed, a rename, a folder's flush), and dead from then on.
class KilledFiles : public DriverFiles {
public:
    explicit KilledFiles(MemoryDriverFiles& inner, int kill_at)
        : inner_(inner), kill_at_(kill_at) {}

    // Counts a change; throws at the one that is cut.
    void change() {
        if (dead_ || ++changes_ == kill_at_) {
            dead_ = true;
            throw Killed{};
        }
    }
    bool killed() const { return dead_; }

    class File : public DriverFile {
    public:
        File(KilledFiles& owner, std::unique_ptr<DriverFile> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        long read(uint8_t* buffer, size_t length) override {
            return pass(inner_->read(buffer, length));
        }
        long write(const uint8_t* buffer, size_t length) override {
            owner_.change();
            return pass(inner_->write(buffer, length));
        }
        bool sync() override {
            owner_.change();
            return pass(inner_->sync());
        }
        bool close() override { return pass(inner_->close()); }
        bool seek(uint64_t offset) override { return pass(inner_->seek(offset)); }
        bool identify(FileIdentity& identity) override { return pass(inner_->identify(identity)); }
        bool lock() override { return pass(inner_->lock()); }

    private:
        template <typename T>
        T pass(T result) {
            error_ = inner_->error();
            return result;
        }
        KilledFiles& owner_;
        std::unique_ptr<DriverFile> inner_;
    };

    std::optional<std::string> find(const std::string& name) override {
        return noted(inner_.find(name));
    }
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override {
        return wrapped(inner_.open_read_write(path));
    }
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override {
        return wrapped(inner_.open_read_only(path));
    }
    NameStatus look_at_exactly(const std::string& name) override {
        return inner_.look_at_exactly(name);
    }
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override {
        change();
        return wrapped(inner_.create_new(path, permissions));
    }
    bool rename_over(const std::string& from, const std::string& to) override {
        change();
        return noted(inner_.rename_over(from, to));
    }
    bool remove(const std::string& path) override {
        change();
        return noted(inner_.remove(path));
    }
    bool flush_folder(const std::string& path) override {
        change();
        return noted(inner_.flush_folder(path));
    }
    std::vector<std::string> folder_names(const std::string& folder) override {
        return inner_.folder_names(folder);
    }
    uint64_t process_id() const override { return inner_.process_id(); }
    bool process_running(uint64_t id) const override { return inner_.process_running(id); }

private:
    template <typename T>
    T noted(T result) {
        note_error(inner_.last_error(), inner_.last_error_path());
        return result;
    }
    std::unique_ptr<DriverFile> wrapped(std::unique_ptr<DriverFile> file) {
        note_error(inner_.last_error(), inner_.last_error_path());
        return file ? std::make_unique<File>(*this, std::move(file)) : nullptr;
    }

    MemoryDriverFiles& inner_;
    int kill_at_;
    int changes_ = 0;
    bool dead_ = false;
};

// The run by name of the installer, on the files given.
int run_by_name(DriverFiles& files, const std::vector<std::string>& args, std::string& said) {
    CommandLine command_line;
    std::string problem;
    if (!parse_command_line(Program::installer, args, command_line, problem)) {
        said = problem;
        return -1;
    }
    StringSink out;
    StringSink errors;
    PlainStreamScreen screen(out);
    GatedScreen gate(screen);
    SettingsInput named(command_line.settings);
    TextConsole console(gate, named);
    NoResidentMemory memory;
    Installer run(console, memory, files);
    named.carry(command_line.carried, run.image);
    NamedFace face(Program::installer, command_line, named, gate, errors);
    const int status = run_installation(run, command_line.run, face);
    said = out.text() + errors.text();
    return status;
}

// A driver whose colours lie past its first 3 KiB: a save changes bytes in both of the places
// its first 4096 bytes have on the floppy below.
std::vector<uint8_t> far_driver() {
    DriverSettings settings;
    settings.file_length = 6000;
    settings.colors_pointer = 0x100 + 3300;
    settings.palette_pointer = 0x100 + 3700;
    return build_driver(settings);
}

ImageChoice choice_of(const std::string& driver) {
    ImageChoice choice;
    choice.image = "floppy.img";
    choice.driver = driver;
    return choice;
}

class ImageJournal : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        if (!testing::tools_installed({"mkfs.fat", "mcopy", "mshowfat"}, missing)) {
            GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
        }
        const std::string image = folder.file("floppy.img");
        testing::make_sparse_file(image, 1474560);
        const RawVolume volume{image, 0, 1474560};
        testing::format_volume(folder.path(), volume, {"-F", "12"});
        // Six clusters taken, then one: the driver goes into the first six and past the one.
        testing::put_file(folder.path(), volume, std::vector<uint8_t>(3072, 1), "GAP.BIN");
        testing::put_file(folder.path(), volume, std::vector<uint8_t>(512, 2), "KEEP.BIN");
        testing::delete_file(folder.path(), volume, "GAP.BIN");
        testing::put_file(folder.path(), volume, driver, "KXDRV.COM");
        const std::vector<uint32_t> clusters =
            testing::file_clusters(folder.path(), volume, "KXDRV.COM");
        ASSERT_EQ(clusters.front() + 5, clusters[5]);
        ASSERT_NE(clusters[5] + 1, clusters[6]);  // the first 4096 bytes in two places
        bytes = testing::read_whole(image);
    }

    // The driver as mtools reads it from the image the memory holds now.
    std::vector<uint8_t> driver_now(const MemoryDriverFiles& files) {
        const std::string copy = folder.file("now.img");
        testing::write_file(copy, files.contents("floppy.img"));
        return testing::get_file(folder.path(), RawVolume{copy, 0, 1474560}, "KXDRV.COM");
    }

    TempFolder folder;
    const std::vector<uint8_t> driver = far_driver();
    std::vector<uint8_t> bytes;
};

TEST_F(ImageJournal, ACutAtEachChangeLeavesTheDriverWhollyOldOrWhollyNewForTheNextRun) {
    const std::vector<std::string> args{"--set", "vector=61", "--set", "drawing.3=5", "KXDRV.COM"};
    // The save, uncut, for the new bytes.
    MemoryDriverFiles whole;
    whole.add_file("floppy.img", bytes);
    std::vector<uint8_t> saved;
    {
        ImageDriverFiles files(whole, choice_of("KXDRV.COM"), ImageServices{});
        std::string problem;
        std::vector<std::string> notes;
        ASSERT_TRUE(files.prepare(problem, notes)) << problem;
        std::string said;
        ASSERT_EQ(run_by_name(files, args, said), 0) << said;
        saved = driver_now(whole);
        ASSERT_NE(saved, driver);
    }
    int put_back = 0;
    int cuts = 0;
    int unfinished = 0;
    for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE(kill_at);
        MemoryDriverFiles memory;
        memory.add_file("floppy.img", bytes);
        KilledFiles dying(memory, kill_at);
        bool cut = false;
        {
            ImageDriverFiles files(dying, choice_of("KXDRV.COM"), ImageServices{});
            std::string problem;
            std::vector<std::string> notes;
            ASSERT_TRUE(files.prepare(problem, notes)) << problem;
            std::string said;
            try {
                EXPECT_EQ(run_by_name(files, args, said), 0) << said;
            } catch (const Killed&) {
                cut = true;
            }
        }
        if (!cut) {
            EXPECT_EQ(driver_now(memory), saved);
            break;
        }
        ++cuts;
        // The next run, on what the cut left.
        ImageDriverFiles next(memory, choice_of("KXDRV.COM"), ImageServices{});
        std::string problem;
        std::vector<std::string> notes;
        const std::vector<uint8_t> left = driver_now(memory);
        // Cut as the journal was made, before a byte of it was written, the journal is empty:
        // a journal begun, which the next run removes, the driver as it was.
        ASSERT_TRUE(next.prepare(problem, notes)) << problem;
        for (const std::string& note : notes) {
            unfinished += note.find("unfinished journal") != std::string::npos ? 1 : 0;
        }
        const std::vector<uint8_t> now = driver_now(memory);
        EXPECT_TRUE(now == driver || now == saved);
        for (const std::string& note : notes) {
            put_back += note.find("old bytes were put back") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(memory.names(), std::vector<std::string>{"floppy.img"});
        // The same after any byte's change elsewhere in the image than the driver's: the FAT,
        // the folders and the rest of the disk as they were.
        std::vector<uint8_t> expected = bytes;
        const std::vector<uint8_t>& after = memory.contents("floppy.img");
        size_t differing = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            differing += after[i] != expected[i] ? 1 : 0;
        }
        size_t driver_differing = 0;
        for (size_t i = 0; i < driver.size(); ++i) {
            driver_differing += now[i] != driver[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, driver_differing);
    }
    // The journal's own writes, the two places, the flush and the journal's removal each cut.
    EXPECT_GE(cuts, 6);
    EXPECT_GE(put_back, 1);
    EXPECT_GE(unfinished, 1);
}

// Each operation on the host's files failing in turn, as a full disk or an I/O error would: a
// run that says it saved has the new driver, one that stopped has the old (said restored), or
// says it may be partly written and the next run puts the old bytes back; never anything else.
TEST_F(ImageJournal, AFailureAtEachOperationEndsAsTheRunSays) {
    const std::vector<std::string> args{"--set", "vector=61", "--set", "drawing.3=5", "KXDRV.COM"};
    std::vector<uint8_t> saved;
    int operations = 0;
    {
        MemoryDriverFiles whole;
        whole.add_file("floppy.img", bytes);
        ImageDriverFiles files(whole, choice_of("KXDRV.COM"), ImageServices{});
        std::string problem;
        std::vector<std::string> notes;
        ASSERT_TRUE(files.prepare(problem, notes)) << problem;
        std::string said;
        ASSERT_EQ(run_by_name(files, args, said), 0) << said;
        saved = driver_now(whole);
        operations = whole.operations();
    }
    int restored = 0;
    for (int failing = 1; failing <= operations; ++failing) {
        SCOPED_TRACE(failing);
        MemoryDriverFiles memory;
        memory.add_file("floppy.img", bytes);
        memory.faults.fail_operation = failing;
        std::string said;
        int status = 1;
        {
            ImageDriverFiles files(memory, choice_of("KXDRV.COM"), ImageServices{});
            std::string problem;
            std::vector<std::string> notes;
            if (files.prepare(problem, notes)) {
                status = run_by_name(files, args, said);
            }
        }
        const std::vector<uint8_t> left = driver_now(memory);
        if (status == 0) {
            EXPECT_EQ(left, saved) << said;
        } else if (said.find("may be partly written") == std::string::npos) {
            EXPECT_EQ(left, driver) << said;
            restored += said.find("were restored") != std::string::npos ? 1 : 0;
        }
        memory.faults.fail_operation = 0;
        ImageDriverFiles next(memory, choice_of("KXDRV.COM"), ImageServices{});
        std::string problem;
        std::vector<std::string> notes;
        ASSERT_TRUE(next.prepare(problem, notes)) << problem;
        const std::vector<uint8_t> now = driver_now(memory);
        EXPECT_TRUE(now == (status == 0 ? saved : driver)) << said;
        EXPECT_EQ(memory.names(), std::vector<std::string>{"floppy.img"});
    }
    EXPECT_GE(restored, 1);
}

TEST_F(ImageJournal, OneThatNoLongerFitsTheImageIsRefusedAndKept) {
    MemoryDriverFiles memory;
    memory.add_file("floppy.img", bytes);
    // A journal of a save at the driver's first cluster, whose bytes another program changed.
    Journal journal;
    JournalSpan span;
    const uint64_t place = 33 * 512;  // after the boot sector, the two FATs and the root folder
    span.offset = place;
    span.before.assign(bytes.begin() + static_cast<long>(place),
                       bytes.begin() + static_cast<long>(place) + 16);
    span.after = span.before;
    span.after[0] ^= 0xFF;
    journal.spans.push_back(span);
    ASSERT_EQ(write_journal(memory, "floppy.img", journal), 0);
    std::vector<uint8_t> changed = bytes;
    changed[place + 1] ^= 0x0F;  // neither before nor after
    memory.change_file("floppy.img", changed);

    ImageDriverFiles files(memory, choice_of("KXDRV.COM"), ImageServices{});
    std::string problem;
    std::vector<std::string> notes;
    EXPECT_FALSE(files.prepare(problem, notes));
    EXPECT_NE(problem.find("were changed since by another program: the journal was kept"),
              std::string::npos)
        << problem;
    EXPECT_EQ(memory.contents("floppy.img"), changed);
    EXPECT_TRUE(memory.has_file(journal_name("floppy.img")));

    // Something of the journal's name that is none of this program's journals.
    MemoryDriverFiles other;
    other.add_file("floppy.img", bytes);
    other.add_file(journal_name("floppy.img"), {'n', 'o', 't', '\n'});
    ImageDriverFiles beside(other, choice_of("KXDRV.COM"), ImageServices{});
    EXPECT_FALSE(beside.prepare(problem, notes));
    EXPECT_NE(problem.find("is none of its journals"), std::string::npos) << problem;
    EXPECT_EQ(other.contents(journal_name("floppy.img")),
              (std::vector<uint8_t>{'n', 'o', 't', '\n'}));
}

}  // namespace
}  // namespace kormix
