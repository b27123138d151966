// Every face of both programs on a driver inside disk images that Debian's tools make, each run
// against the same run on a copy of the driver as a host file: the same status and output, the
// driver read back with mtools the same, no other byte of the image changed (its FAT, folders,
// boot sector, partition table and container untouched), fsck.fat clean, and nothing left
// beside the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/disk_images.h"
#include "support/program_run.h"
#include "support/resident_copy.h"

namespace kormix {
namespace {

using testing::check_volume;
using testing::get_file;
using testing::place_resident;
using testing::ProgramOutcome;
using testing::RawVolume;
using testing::read_file;
using testing::ResidentCopy;
using testing::run_program;
using testing::run_tool;
using testing::TempFolder;
using testing::write_file;

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string sim_bin = KORMIX_SIM_BIN;

// A driver of more than 4096 bytes, so that the save writes its first 4096 alone and the rest
// must stay as it was, over many clusters of 512 bytes.
std::vector<uint8_t> test_driver() {
    DriverSettings settings;
    settings.file_length = 9000;
    return build_driver(settings);
}

// What a row built: the image, and where the driver lies in it.
struct Built {
    std::string image;                // in the row's folder
    std::string format;               // "raw", "fixed-vhd", "qcow2", "vpc"
    std::vector<std::string> choice;  // the options that pick the volume: --partition N
    std::string operand;              // the driver's DOS path as the run is given it
    std::string shown;                // the path the programs name it by
    // On the raw disk: every FAT volume, and the one and the path where the driver is.
    std::vector<RawVolume> volumes;
    size_t volume = 0;
    std::string inside;  // "ACAD/KXDRV.COM", as mtools names it
};

struct ImageRow {
    const char* name;
    std::function<Built(const std::string& folder, const std::vector<uint8_t>& driver)> build;
    bool needs_library = false;  // qcow2 and dynamic VHD, read through the build's disk server
};

std::vector<uint8_t> filler(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    }
    return bytes;
}

RawVolume whole(const std::string& folder, const std::string& name, uint64_t bytes) {
    const std::string path = folder + "/" + name;
    testing::make_sparse_file(path, bytes);
    return RawVolume{path, 0, bytes};
}

// A floppy whose driver comes after a deleted file of its name, in the clusters that file had
// and past a file after them: its chain in two pieces, and the deleted entry pointing at its
// first cluster.
Built fragmented_floppy(const std::string& folder, const std::vector<uint8_t>& driver) {
    const RawVolume volume = whole(folder, "floppy.img", 1474560);
    testing::format_volume(folder, volume, {"-F", "12"});
    testing::put_file(folder, volume, filler(3000, 1), "KXDRV.COM");
    testing::put_file(folder, volume, filler(1024, 2), "A.BIN");
    testing::delete_file(folder, volume, "KXDRV.COM");
    // Mixed case takes a long name, two entries, which the one deleted entry has no room for.
    testing::put_file(folder, volume, driver, "KxDrv.com");
    return Built{"floppy.img", "raw", {}, "kxdrv.com", "A:/KxDrv.com", {volume}, 0, "KXDRV.COM"};
}

const ImageRow image_rows[] = {
    {"Floppy144FragmentedAfterADeletedNamesake", fragmented_floppy},
    {"Floppy720TwoSectorClustersLowerCaseShortNameInAFolder",
     [](const std::string& folder, const std::vector<uint8_t>& driver) {
         const RawVolume volume = whole(folder, "floppy.ima", 737280);
         testing::format_volume(folder, volume, {"-F", "12"});
         // Clusters 2 to 340 taken, so that the driver's chain passes cluster 341, whose FAT12
         // entry straddles the FAT's first two sectors.
         testing::put_file(folder, volume, filler(339 * 1024, 3), "FILL.BIN");
         testing::make_folder(folder, volume, "ACAD");
         testing::put_file(folder, volume, driver, "ACAD/kxdrv.com");
         return Built{"floppy.ima",        "raw",    {}, "\\ACAD\\KXDRV.COM",
                      "A:/ACAD/kxdrv.com", {volume}, 0,  "ACAD/KXDRV.COM"};
     }},
    {"HardDiskFat16LongNameInAFolder",
     [](const std::string& folder, const std::vector<uint8_t>& driver) {
         const std::string image = folder + "/disk.img";
         testing::make_sparse_file(image, 20u << 20);
         const auto volumes = testing::partition(folder, image, "label: dos\n2048,,06\n");
         testing::format_volume(folder, volumes[0], {"-F", "16", "-s", "4"});
         testing::make_folder(folder, volumes[0], "ACAD");
         testing::put_file(folder, volumes[0], filler(5000, 4), "ACAD/KXDRV.COM");
         testing::put_file(folder, volumes[0], driver, "ACAD/KormixDriver.com");
         return Built{"disk.img",
                      "raw",
                      {},
                      "C:\\acad\\kormixdriver.com",
                      "C:/ACAD/KormixDriver.com",
                      volumes,
                      0,
                      "ACAD/KormixDriver.com"};
     }},
    {"HardDiskFat12Type01With32KiBClusters",
     [](const std::string& folder, const std::vector<uint8_t>& driver) {
         const std::string image = folder + "/disk.img";
         testing::make_sparse_file(image, 34u << 20);
         const auto volumes = testing::partition(folder, image, "label: dos\n2048,,01\n");
         testing::format_volume(folder, volumes[0], {"-F", "12", "-s", "64"});
         testing::put_file(folder, volumes[0], driver, "KXDRV.COM");
         return Built{"disk.img", "raw", {}, "/KXDRV.COM", "C:/KXDRV.COM", volumes, 0, "KXDRV.COM"};
     }},
    {"HardDiskFat32PastCluster65535",
     [](const std::string& folder, const std::vector<uint8_t>& driver) {
         const std::string image = folder + "/disk.img";
         testing::make_sparse_file(image, 48u << 20);
         const auto volumes = testing::partition(folder, image, "label: dos\n2048,,0c\n");
         testing::format_volume(folder, volumes[0], {"-F", "32", "-s", "1"});
         // The driver's clusters above 65535: their numbers have a high word.
         testing::put_file(folder, volumes[0], std::vector<uint8_t>(33u << 20, 0), "FILL.BIN");
         testing::make_folder(folder, volumes[0], "DRIVERS");
         testing::put_file(folder, volumes[0], driver, "DRIVERS/KXDRV.COM");
         return Built{"disk.img",
                      "raw",
                      {},
                      "\\DRIVERS\\KXDRV.COM",
                      "C:/DRIVERS/KXDRV.COM",
                      volumes,
                      0,
                      "DRIVERS/KXDRV.COM"};
     }},
};

// A disk of a primary partition and two logical ones, each FAT, and a namesake of the driver on
// the primary one: the driver is on the second logical drive, E:.
Built logical_drives(const std::string& folder, const std::vector<uint8_t>& driver) {
    const std::string image = folder + "/disk.img";
    testing::make_sparse_file(image, 34u << 20);
    const auto volumes =
        testing::partition(folder, image, "label: dos\n2048,16M,06\n,,05\n,8M,06\n,,0e\n");
    // sfdisk's order: 1, the extended 2, then 5 and 6.
    const std::vector<RawVolume> fat{volumes[0], volumes[2], volumes[3]};
    for (const RawVolume& volume : fat) {
        testing::format_volume(folder, volume, {});
    }
    testing::put_file(folder, fat[0], filler(4608, 5), "KXDRV.COM");
    testing::put_file(folder, fat[2], driver, "KXDRV.COM");
    return Built{"disk.img", "raw", {}, "E:\\KXDRV.COM", "E:/KXDRV.COM", fat, 2, "KXDRV.COM"};
}

// The same disk in another container.
std::function<Built(const std::string&, const std::vector<uint8_t>&)> converted(
    Built (*make)(const std::string&, const std::vector<uint8_t>&), const std::string& format,
    const std::string& name) {
    return [=](const std::string& folder, const std::vector<uint8_t>& driver) {
        Built built = make(folder, driver);
        const std::string raw = folder + "/" + built.image;
        std::vector<std::string> args{"convert", "-f", "raw", "-O"};
        if (format == "fixed-vhd") {
            args.insert(args.end(), {"vpc", "-o", "subformat=fixed"});
        } else if (format == "vpc") {
            args.insert(args.end(), {"vpc", "-o", "subformat=dynamic"});
        } else {
            args.push_back(format);
        }
        args.insert(args.end(), {raw, folder + "/" + name});
        run_tool(folder, "qemu-img", args);
        std::filesystem::remove(raw);
        built.image = name;
        built.format = format;
        return built;
    };
}

// A hidden FAT partition, which DOS gives no letter: reached by its number alone.
Built hidden_partition(const std::string& folder, const std::vector<uint8_t>& driver) {
    const std::string image = folder + "/disk.img";
    testing::make_sparse_file(image, 20u << 20);
    const auto volumes = testing::partition(folder, image, "label: dos\n2048,,16\n");
    testing::format_volume(folder, volumes[0], {"-F", "16"});
    testing::put_file(folder, volumes[0], driver, "KXDRV.COM");
    return Built{"disk.img", "raw", {"--partition", "1"}, "\\KXDRV.COM", "/KXDRV.COM",
                 volumes,    0,     "KXDRV.COM"};
}

const ImageRow more_rows[] = {
    {"LogicalDriveByItsLetter", logical_drives},
    {"HiddenPartitionByItsNumber", hidden_partition},
    {"LogicalDriveByPartitionNumber",
     [](const std::string& folder, const std::vector<uint8_t>& driver) {
         Built built = logical_drives(folder, driver);
         built.choice = {"--partition", "6"};
         built.operand = "\\KXDRV.COM";
         return built;
     }},
    {"FixedVhdOfLogicalDrives", converted(logical_drives, "fixed-vhd", "disk.vhd")},
    {"Qcow2OfAFragmentedFloppy", converted(fragmented_floppy, "qcow2", "floppy.qcow2"), true},
    {"DynamicVhdOfLogicalDrives", converted(logical_drives, "vpc", "disk.vhd"), true},
};

std::vector<ImageRow> all_rows() {
    std::vector<ImageRow> rows(std::begin(image_rows), std::end(image_rows));
    rows.insert(rows.end(), std::begin(more_rows), std::end(more_rows));
    return rows;
}

// A face of a program, the same words for the host file and for the image.
struct Mode {
    const char* name;
    bool simulator;
    std::vector<std::string> args;  // before the driver's name
    std::string input;
    bool name_typed = false;  // no operand: the name question is answered with it
};

// The dialogue's answers after the name: vector, the two resolutions, the colour model, the
// prompt lines, and no to the three colour sections.
const std::string answers = "61\n2\n2\n\n4\nN\nN\nN\n";

const Mode modes[] = {
    {"show", false, {"--show"}, ""},
    {"show-json", false, {"--show", "--json"}, ""},
    {"set", false, {"--set", "vector=61", "--set", "screen.border=4", "--set", "drawing.3=5"}, ""},
    {"settings", false, {"--settings", "given.conf"}, ""},
    {"strict-refusal", false, {"--strict", "--set", "screen.border=20"}, ""},
    {"dry-run", false, {"--dry-run"}, answers},
    {"dialogue", false, {}, answers},
    {"dialogue-name-typed", false, {}, answers, true},
    {"simulator-resident-copy",
     true,
     {"--memory", "memory.img", "--set", "vector=7A", "--set", "prompt-lines=5"},
     ""},
    {"simulator-dialogue", true, {}, answers},
    {"backup", false, {"--backup", "--set", "vector=64"}, ""},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The bytes that differ between two equally long files, as (old, new) pairs in order of value:
// the image's must be exactly the driver's, whatever their places.
std::multimap<std::pair<uint8_t, uint8_t>, int> changes(const std::vector<uint8_t>& before,
                                                        const std::vector<uint8_t>& after) {
    std::multimap<std::pair<uint8_t, uint8_t>, int> pairs;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) {
            pairs.emplace(std::make_pair(before[i], after[i]), 0);
        }
    }
    return pairs;
}

bool is_backup_file(const std::string& name) {
    const std::string end = name.substr(name.size() - 4);
    return end == ".BAK" || end == ".bak";
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool server_built() {
    return std::filesystem::exists(std::filesystem::path(install_bin).parent_path() /
                                   "kormix-disk-server");
}

class ImageFaces : public ::testing::TestWithParam<ImageRow> {};

TEST_P(ImageFaces, RunAsOnAHostFileAndChangeOnlyTheDriversBytes) {
    std::string missing;
    if (!testing::tools_installed(
            {"mkfs.fat", "fsck.fat", "mcopy", "mshowfat", "sfdisk", "qemu-img", "dd"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    if (GetParam().needs_library && !server_built()) {
        GTEST_SKIP() << "this build has no kormix-disk-server (libnbd was not found)";
    }
    const std::vector<uint8_t> driver = test_driver();
    TempFolder made;
    const Built built = GetParam().build(made.path(), driver);
    const std::string image = made.file(built.image);
    const std::vector<uint8_t> image_before = testing::read_whole(image);
    const auto raw_of = [&](const std::string& folder, const std::string& path) {
        return built.format == "raw" ? path : testing::raw_disk_of(folder, path, built.format);
    };
    const std::vector<uint8_t> raw_before = testing::read_whole(raw_of(made.path(), image));
    FlatMemory memory;
    place_resident(memory, ResidentCopy{}, driver);

    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        TempFolder host;
        TempFolder inside;
        write_file(host.file("KXDRV.COM"), driver);
        // Copied as the sparse file it is: a large image costs only what it holds.
        run_tool(made.path(), "cp", {"--sparse=always", image, inside.file(built.image)});
        for (const TempFolder* folder : {&host, &inside}) {
            write_file(folder->file("memory.img"), memory.bytes());
            const std::string conf = "vector=63\nprompt-lines=7\nscreen.border=2\n";
            write_file(folder->file("given.conf"), std::vector<uint8_t>(conf.begin(), conf.end()));
        }
        const std::string& program = mode.simulator ? sim_bin : install_bin;
        std::vector<std::string> host_args = mode.args;
        std::vector<std::string> image_args{"--image", built.image};
        image_args.insert(image_args.end(), built.choice.begin(), built.choice.end());
        image_args.insert(image_args.end(), mode.args.begin(), mode.args.end());
        std::string host_input = mode.input;
        std::string image_input = mode.input;
        if (mode.name_typed) {
            host_input = "KXDRV.COM\n" + host_input;
            image_input = built.operand + "\n" + image_input;
        } else {
            host_args.push_back("KXDRV.COM");
            image_args.push_back(built.operand);
        }
        const ProgramOutcome on_host = run_program(program, host_args, host.path(), host_input);
        const ProgramOutcome on_image =
            run_program(program, image_args, inside.path(), image_input);

        EXPECT_EQ(on_image.status, on_host.status) << on_image.err;
        const auto as_host = [&](const std::string& text) {
            return replaced(replaced(text, built.shown, "KXDRV.COM"), built.operand, "KXDRV.COM");
        };
        const bool backup = !mode.args.empty() && mode.args.front() == "--backup";
        if (!backup) {
            EXPECT_EQ(as_host(on_image.out), on_host.out);
            EXPECT_EQ(as_host(on_image.err), on_host.err);
        }
        const std::string raw = raw_of(inside.path(), inside.file(built.image));
        std::vector<std::string> expected_names{built.image, "given.conf", "memory.img"};
        if (raw != inside.file(built.image)) {
            expected_names.push_back(std::filesystem::path(raw).filename().string());
        }
        const std::vector<uint8_t> host_after = read_file(host.file("KXDRV.COM"));
        const RawVolume volume{raw, built.volumes[built.volume].offset,
                               built.volumes[built.volume].length};
        EXPECT_EQ(get_file(inside.path(), volume, built.inside), host_after);
        // The image's bytes that changed are the driver's, and no others.
        const std::vector<uint8_t> raw_after = testing::read_whole(raw);
        ASSERT_EQ(raw_after.size(), raw_before.size());
        EXPECT_EQ(changes(raw_before, raw_after), changes(driver, host_after));
        if (built.format == "raw" || built.format == "fixed-vhd") {
            const std::vector<uint8_t> image_after = testing::read_whole(inside.file(built.image));
            EXPECT_EQ(image_after.size(), image_before.size());
            EXPECT_EQ(changes(image_before, image_after), changes(driver, host_after));
        }
        if (built.format == "qcow2") {
            run_tool(inside.path(), "qemu-img", {"check", "-f", built.format, built.image});
        }
        for (const RawVolume& each : built.volumes) {
            EXPECT_EQ(check_volume(inside.path(), RawVolume{raw, each.offset, each.length}), "");
        }
        if (mode.simulator && !mode.args.empty() && mode.args.front() == "--memory") {
            EXPECT_EQ(read_file(inside.file("memory.img")), read_file(host.file("memory.img")));
        }
        if (backup) {
            // Beside the image, named after it and the driver, holding the driver as it was.
            std::string kept;
            for (const std::string& name : names_in(inside.path())) {
                if (name.size() > 4 && is_backup_file(name)) {
                    kept = name;
                }
            }
            ASSERT_FALSE(kept.empty()) << on_image.out;
            EXPECT_EQ(kept.compare(0, built.image.size() + 1, built.image + "."), 0) << kept;
            EXPECT_EQ(read_file(inside.file(kept)), driver);
            EXPECT_NE(on_image.out.find("The old driver file was kept as " + kept +
                                        " beside the disk image " + built.image),
                      std::string::npos)
                << on_image.out;
            expected_names.push_back(kept);
        }
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(names_in(inside.path()), expected_names);
    }
}

// --find: every driver of every FAT volume, of either kind, with its size and the path that
// --image takes, a folder's own before those of the folders in it; a file that is no driver is
// left out.
TEST(FindInAnImage, ListsEveryDriverWithThePathThatReachesIt) {
    std::string missing;
    if (!testing::tools_installed({"mkfs.fat", "mcopy", "mmd", "sfdisk"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    TempFolder folder;
    const std::string image = folder.file("disk.img");
    testing::make_sparse_file(image, 40u << 20);
    const auto volumes =
        testing::partition(folder.path(), image, "label: dos\n2048,16M,06\n,,16\n");
    testing::format_volume(folder.path(), volumes[0], {"-F", "16"});
    testing::format_volume(folder.path(), volumes[1], {"-F", "16"});
    DriverSettings older;
    older.signature = 0x6160;
    older.file_length = 5000;
    testing::make_folder(folder.path(), volumes[0], "ACAD");
    testing::put_file(folder.path(), volumes[0], test_driver(), "ACAD/Kormix Driver.com");
    testing::put_file(folder.path(), volumes[0], build_driver(older), "OLD.COM");
    testing::put_file(folder.path(), volumes[0], filler(4000, 9), "README.TXT");
    testing::put_file(folder.path(), volumes[1], build_sample_driver(), "HID.COM");
    const std::vector<uint8_t> before = testing::read_whole(image);
    for (const std::string& program : {install_bin, sim_bin}) {
        const ProgramOutcome found =
            run_program(program, {"--find", "disk.img"}, folder.path(), "");
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_EQ(found.out,
                  "older        5000  C:\\OLD.COM\n"
                  "current      9000  C:\\ACAD\\Kormix Driver.com\n"
                  "current      4608  \\HID.COM  (--partition 2)\n");
        const ProgramOutcome one =
            run_program(program, {"--find", "disk.img", "--partition", "2"}, folder.path(), "");
        EXPECT_EQ(one.out, "current      4608  \\HID.COM  (--partition 2)\n");
    }
    // The path it gives is one --image takes.
    const ProgramOutcome shown =
        run_program(install_bin, {"--image", "disk.img", "--show", "C:\\ACAD\\Kormix Driver.com"},
                    folder.path(), "");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(testing::read_whole(image) == before);
    // An image without one says so, with status 1.
    testing::make_sparse_file(folder.file("empty.img"), 1474560);
    testing::format_volume(folder.path(), RawVolume{folder.file("empty.img"), 0, 1474560},
                           {"-F", "12"});
    const ProgramOutcome none =
        run_program(install_bin, {"--find", "empty.img"}, folder.path(), "");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "kormix-install: no driver file was found in empty.img\n");
}

INSTANTIATE_TEST_SUITE_P(DiskImages, ImageFaces, ::testing::ValuesIn(all_rows()),
                         [](const ::testing::TestParamInfo<ImageRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kormix
