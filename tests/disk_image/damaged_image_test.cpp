// Disk images damaged on purpose after Debian's tools made them: every run refuses them with
// status 1, says which check failed (and, for damage, to check the image with fsck.fat), and
// leaves the image as it was, with nothing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "driver_builder.h"
#include "support/disk_images.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::ProgramOutcome;
using testing::RawVolume;
using testing::run_program;
using testing::TempFolder;

const std::string install_bin = KORMIX_INSTALL_BIN;

// Reads two bytes low byte first, the order that FAT structures and the partition table use: 00 02
// gives 0x0200, 512. There is no range check, so `at + 1` must lie inside `bytes`.
uint16_t word_at(const std::vector<uint8_t>& bytes, uint64_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Joins two words, the low one first. The cast comes before the shift because a word promotes to
// int, and a high word of 0x8000 or more would run into int's sign bit.
uint32_t long_at(const std::vector<uint8_t>& bytes, uint64_t at) {
    return word_at(bytes, at) | (static_cast<uint32_t>(word_at(bytes, at + 2)) << 16);
}

// The cast keeps the low eight bits, the shift brings down the high ones. Only the vector in
// memory changes; the image file sees it once the test writes the vector out.
void put_word(std::vector<uint8_t>& bytes, uint64_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The reverse of long_at: 5000, which is 0x1388, is stored as 88 13 00 00.
void put_long(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
    put_word(bytes, at, static_cast<uint16_t>(value));
    put_word(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// The disk of the tests: a primary FAT16 partition holding the driver (nine clusters of 1 KiB)
// and a file of two clusters after it, and an extended partition with one logical drive.
struct Disk {
    // The whole image. The damage is applied here, and after it is written out the same bytes are
    // what the image must still equal after each run.
    std::vector<uint8_t> bytes;
    // Its offset is the byte in the image where the partition's boot sector lies, and all the boot
    // sector fields are read relative to it.
    RawVolume volume;
    // In chain order, since the damages use an index as a position in the chain: driver[2] is the
    // third cluster of the file.
    std::vector<uint32_t> driver;  // its clusters
    std::vector<uint32_t> other;
    // Stays 0 until the test works it out from `bytes`, so it must be set before a damage is
    // applied: two of them write the size at +28 and one the first cluster at +26.
    uint64_t driver_entry = 0;  // the disk offset of its folder entry

    // Sets the FAT16 entry of `cluster` in every copy of the FAT.
    void set_fat(uint32_t cluster, uint16_t value) {
        // The boot sector gives the sector size at 11, the reserved sectors at 14, the number of
        // FATs at 16 and the sectors of one FAT at 22. The first FAT follows the reserved sectors
        // and each copy follows the one before. An entry is two bytes wide, so this holds for
        // FAT16 alone. Changing one copy only would leave the copies at odds, which is another
        // kind of damage.
        const uint64_t start = volume.offset;
        const uint64_t sector = word_at(bytes, start + 11);
        const uint64_t reserved = word_at(bytes, start + 14);
        const uint64_t fat_sectors = word_at(bytes, start + 22);
        for (uint64_t fat = 0; fat < bytes[start + 16]; ++fat) {
            put_word(bytes, start + (reserved + fat * fat_sectors) * sector + 2 * cluster, value);
        }
    }
};

// One row is one test. `name` becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct Damage {
    const char* name;
    // Edits the image in memory, and may rely on all the fields of Disk being filled in.
    std::function<void(Disk&)> apply;
    const char* said;     // in what the run says
    bool damaged = true;  // whether it advises fsck.fat
};

// The numbers in the messages follow from clusters of 1024 bytes. 9000 bytes need nine clusters,
// so an end mark in the third one's entry leaves a chain of 3 where 9 are needed. A size of 5000
// needs five, so the untouched chain of nine goes on too long. 0xFFF0 is the 65520 of the first
// cluster message. The partition row sets the length to the disk's full 40960 sectors; as the
// partition starts at sector 2048, it ends 2048 sectors past the disk.
const Damage damages[] = {
    {"LoopedChain", [](Disk& d) { d.set_fat(d.driver[5], static_cast<uint16_t>(d.driver[1])); },
     "The cluster chain of C:\\KXDRV.COM loops back to cluster"},
    {"ChainTooShort", [](Disk& d) { d.set_fat(d.driver[2], 0xFFFF); },
     "The cluster chain of C:\\KXDRV.COM ends after 3 clusters, where its size needs 9"},
    {"ChainTooLong", [](Disk& d) { put_long(d.bytes, d.driver_entry + 28, 5000); },
     "The cluster chain of C:\\KXDRV.COM goes on past the 5 clusters its size needs"},
    {"CrossLinkedWithTheFileAfterIt",
     [](Disk& d) { d.set_fat(d.driver[6], static_cast<uint16_t>(d.other[0])); },
     "where OTHER.BIN begins (cross-linked)"},
    {"ChainIntoAFreeCluster", [](Disk& d) { d.set_fat(d.driver[3], 0); }, "marked free"},
    {"ChainIntoABadCluster", [](Disk& d) { d.set_fat(d.driver[3], 0xFFF7); }, "marked bad"},
    {"FirstClusterOutsideTheVolume",
     [](Disk& d) { put_word(d.bytes, d.driver_entry + 26, 0xFFF0); },
     "points at cluster 65520, outside the volume"},
    // No driver is that large: refused before its chain is walked, as no damage.
    {"SizeNoDriverHas", [](Disk& d) { put_long(d.bytes, d.driver_entry + 28, 0x7FFFFFFF); },
     "C:\\KXDRV.COM is 2147483647 bytes, more than the 16 MiB a driver file inside a disk image "
     "may have",
     false},
    {"BootSectorOfNoSectorSize", [](Disk& d) { put_word(d.bytes, d.volume.offset + 11, 0); },
     "does not make sense: its boot sector gives 0 bytes a sector"},
    {"PartitionPastTheDisksEnd",
     [](Disk& d) { put_long(d.bytes, 446 + 12, static_cast<uint32_t>(d.bytes.size() / 512)); },
     "partition 1 runs from sector 2048 to"},
    {"LogicalPartitionsInALoop",
     [](Disk& d) {
         // The extended boot record links to a next one at the extended partition's own first
         // sector, where it is itself.
         const uint64_t extended = uint64_t{long_at(d.bytes, 446 + 16 + 8)} * 512;
         // The second entry of an extended boot record is the link to the next one, and type 05h
         // marks it as such.
         d.bytes[extended + 446 + 16 + 4] = 0x05;
         // The link's start counts from the extended partition's first sector, not from the
         // disk's, so 0 leads back to this very record.
         put_long(d.bytes, extended + 446 + 16 + 8, 0);
         put_long(d.bytes, extended + 446 + 16 + 12, 1);
     },
     "its chain of logical partitions loops back to sector"},
    {"NoPartitionTableNorBootSector", [](Disk& d) { put_word(d.bytes, 510, 0); },
     "its first sector is neither a FAT boot sector nor a partition table"},
};

class DamagedImage : public ::testing::TestWithParam<Damage> {};

// Builds a sound disk with the tools, damages a copy in memory, writes that over the image and
// runs the program on it twice. Both runs face the same bytes, since the first must not have
// changed them.
TEST_P(DamagedImage, IsRefusedAndLeftAsItWas) {
    std::string missing;
    if (!testing::tools_installed({"mkfs.fat", "mcopy", "mshowfat", "sfdisk"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    // Nothing but the image may be left in here: the end of the test lists the folder and expects
    // that one name.
    TempFolder folder;
    const std::string image = folder.file("disk.img");
    testing::make_sparse_file(image, 20u << 20);
    // A primary partition of 12 MiB from sector 2048, an extended one over the rest, and a logical
    // one of 4 MiB inside it. The first element is the primary.
    const auto parts =
        testing::partition(folder.path(), image, "label: dos\n2048,12M,06\n,,05\n,4M,06\n");
    // FAT16 is forced because set_fat writes 16-bit entries. Two sectors of 512 bytes make the 1
    // KiB cluster that the expected cluster counts rest on.
    testing::format_volume(folder.path(), parts[0], {"-F", "16", "-s", "2"});
    DriverSettings settings;
    // 9000 / 1024 is a little under 8.8, so the file takes nine clusters.
    settings.file_length = 9000;
    // The driver goes in before OTHER.BIN, which gives it the first folder entry and puts the
    // other file's clusters after its own.
    testing::put_file(folder.path(), parts[0], build_driver(settings), "KXDRV.COM");
    testing::put_file(folder.path(), parts[0], std::vector<uint8_t>(2048, 0x55), "OTHER.BIN");
    Disk disk{testing::read_whole(image), parts[0],
              testing::file_clusters(folder.path(), parts[0], "KXDRV.COM"),
              testing::file_clusters(folder.path(), parts[0], "OTHER.BIN")};
    // These stop the test before a damage can index past the end of either list.
    ASSERT_EQ(disk.driver.size(), 9u);
    ASSERT_EQ(disk.other.size(), 2u);
    // The root folder's first entry is the driver's.
    const uint64_t start = disk.volume.offset;
    const uint64_t sector = word_at(disk.bytes, start + 11);
    // On FAT16 the root folder starts right after the last FAT, so its first entry lies past the
    // reserved sectors and all FAT copies.
    disk.driver_entry =
        start + (word_at(disk.bytes, start + 14) +
                 uint64_t{disk.bytes[start + 16]} * word_at(disk.bytes, start + 22)) *
                    sector;
    // A folder entry begins with the name padded to eight characters and the extension to three,
    // without a dot. This proves the computed offset before any damage is written through it.
    ASSERT_EQ(std::string(disk.bytes.begin() + static_cast<long>(disk.driver_entry),
                          disk.bytes.begin() + static_cast<long>(disk.driver_entry) + 11),
              "KXDRV   COM");
    GetParam().apply(disk);
    testing::write_file(image, disk.bytes);

    // One run asks for a change and the other only for a display; a damaged image must stop both.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--set", "vector=61"}, std::vector<std::string>{"--show"}}) {
        std::vector<std::string> words{"--image", "disk.img"};
        words.insert(words.end(), args.begin(), args.end());
        words.push_back("\\KXDRV.COM");
        const ProgramOutcome outcome = run_program(install_bin, words, folder.path(), "");
        SCOPED_TRACE(args.front());
        EXPECT_EQ(outcome.status, 1);
        // A part of the message is enough, so what stands around it, such as the cluster number
        // after "loops back to cluster", is left open.
        EXPECT_NE(outcome.err.find(GetParam().said), std::string::npos) << outcome.err;
        // Checks both directions: the advice must be there for damage and must be absent for the
        // row that sets `damaged` to false.
        EXPECT_EQ(outcome.err.find("fsck.fat") != std::string::npos, GetParam().damaged)
            << outcome.err;
        EXPECT_EQ(outcome.out.find("successfully"), std::string::npos);
        // The reference includes the damage, so a run that quietly repaired the image would fail
        // here as well.
        EXPECT_TRUE(testing::read_whole(image) == disk.bytes);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        // A temporary or backup file left beside the image would show up as a second name.
        EXPECT_EQ(names, std::vector<std::string>{"disk.img"});
    }
}

INSTANTIATE_TEST_SUITE_P(DiskImages, DamagedImage, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             // Gives test names that end in the row's name, such as LoopedChain,
                             // in place of a number.
                             return std::string(info.param.name);
                         });

// A folder of the driver's name is no driver: refused as the dialogue refuses any other thing
// that is no file, the image unchanged.
TEST(DiskImageRefusals, AFolderOfTheDriversNameIsNoDriver) {
    std::string missing;
    if (!testing::tools_installed({"mkfs.fat", "mmd"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    TempFolder folder;
    const std::string image = folder.file("floppy.img");
    testing::make_sparse_file(image, 1474560);
    // The volume starts at byte 0 and fills the image, as on a floppy: there is no partition
    // table.
    const RawVolume volume{image, 0, 1474560};
    testing::format_volume(folder.path(), volume, {"-F", "12"});
    testing::make_folder(folder.path(), volume, "KXDRV.COM");
    const std::vector<uint8_t> before = testing::read_whole(image);
    const ProgramOutcome outcome = run_program(
        install_bin, {"--image", "floppy.img", "--set", "vector=61", "KXDRV"}, folder.path(), "");
    EXPECT_EQ(outcome.status, 1);
    // The run was given KXDRV, yet the message has the full name: .COM was added, and the
    // unpartitioned image counts as drive A:.
    EXPECT_NE(outcome.err.find("A:/KXDRV.COM is not a regular file: it is a folder"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(testing::read_whole(image) == before);
}

}  // namespace
}  // namespace kormix

namespace kormix {
namespace {

// The volume a run is on must be there and be FAT, and be named once: a disk whose only primary
// partition is no FAT one and whose two logical ones are, and a floppy.
TEST(DiskImageRefusals, TheVolumeChosenMustBeThereAndBeOne) {
    std::string missing;
    if (!testing::tools_installed({"mkfs.fat", "sfdisk"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    TempFolder folder;
    const std::string image = folder.file("disk.img");
    testing::make_sparse_file(image, 20u << 20);
    // The list holds the primary, the extended and then the two logical partitions, so indexes 2
    // and 3 are the ones numbered 5 and 6. Type 83h is not FAT, which leaves C: and D: to the
    // logical ones.
    const auto parts =
        testing::partition(folder.path(), image, "label: dos\n2048,4M,83\n,,05\n,4M,06\n,,0e\n");
    testing::format_volume(folder.path(), parts[2], {});
    testing::format_volume(folder.path(), parts[3], {});
    testing::make_sparse_file(folder.file("floppy.img"), 1474560);
    testing::format_volume(folder.path(), RawVolume{folder.file("floppy.img"), 0, 1474560},
                           {"-F", "12"});
    const std::vector<uint8_t> disk = testing::read_whole(image);
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // With no primary FAT partition to prefer, the first case has two equal candidates and must be
    // refused, not settled by a guess. The others name a partition, drive or image that does not
    // fit.
    const Case cases[] = {
        {{"--image", "disk.img", "X.COM"},
         "disk.img holds 2 FAT partitions, none of them primary: choose one with --partition N"},
        {{"--image", "disk.img", "--partition", "1", "X.COM"},
         "partition 1 (primary, type 83h) is not a FAT partition"},
        {{"--image", "disk.img", "--partition", "9", "X.COM"},
         "disk.img has no partition 9; its partitions are 1 (type 83h), 5 (type 06h, C:), 6 "
         "(type 0Eh, D:)"},
        {{"--image", "disk.img", "--partition", "5", "D:\\X.COM"},
         "--partition 5 is C:, but the driver's path names D:"},
        {{"--image", "disk.img", "F:\\X.COM"}, "disk.img has no drive F:"},
        {{"--image", "floppy.img", "--partition", "1", "X.COM"},
         "floppy.img has no partition table: it is one volume, so --partition does not go with"},
        {{"--image", "floppy.img", "C:\\X.COM"}, "floppy.img has no drive C: (it is one volume"},
        {{"--image", "nothing.img", "X.COM"}, "nothing.img cannot be opened: No such file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Goes in front so that the driver's path stays last, where the trace below picks it up.
        args.insert(args.begin(), "--show");
        SCOPED_TRACE(args.back());
        const ProgramOutcome outcome = run_program(install_bin, args, folder.path(), "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        // A refusal speaks on the error stream only; nothing may have been shown before it.
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(testing::read_whole(image) == disk);
}

}  // namespace
}  // namespace kormix

namespace kormix {
namespace {

// A container this program does not read is told by name and refused, never taken for a raw
// disk: each made by qemu-img from a floppy image.
TEST(DiskImageRefusals, AContainerOfAnotherFormatIsRefusedByName) {
    std::string missing;
    if (!testing::tools_installed({"mkfs.fat", "qemu-img"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    TempFolder folder;
    testing::make_sparse_file(folder.file("floppy.img"), 1474560);
    testing::format_volume(folder.path(), RawVolume{folder.file("floppy.img"), 0, 1474560},
                           {"-F", "12"});
    const struct {
        const char* format;
        const char* said;
    } formats[] = {
        {"vmdk", "disk.vmdk is VMDK, which this program does not read"},
        {"vdi", "disk.vdi is VDI, which this program does not read"},
        {"vhdx", "disk.vhdx is VHDX, which this program does not read"},
        {"qed", "disk.qed is QED, which this program does not read"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        // The format doubles as the file's extension, which is why each expected message begins
        // with that name.
        const std::string name = std::string("disk.") + f.format;
        testing::run_tool(folder.path(), "qemu-img",
                          {"convert", "-f", "raw", "-O", f.format, "floppy.img", name});
        // Taken after the conversion, so it is the container's own bytes that must survive the
        // run.
        const std::vector<uint8_t> before = testing::read_whole(folder.file(name));
        // The floppy inside holds no X.COM, and the run asks for a change: the refusal has to come
        // from the container's format, before any look for the driver.
        const ProgramOutcome outcome = run_program(
            install_bin, {"--image", name, "--set", "vector=61", "X.COM"}, folder.path(), "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(f.said), std::string::npos) << outcome.err;
        // Shared by all four formats, so it is not in the table: the message must also tell the
        // user how to get a raw image.
        EXPECT_NE(outcome.err.find("qemu-img convert -O raw"), std::string::npos);
        EXPECT_TRUE(testing::read_whole(folder.file(name)) == before);
    }
}

}  // namespace
}  // namespace kormix
