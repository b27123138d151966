// A real emulator holding a disk image: every run on it is refused, saying why and what to do,
// and the image is left as it was; once the emulator is gone the same run goes through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "driver_builder.h"
#include "support/child_process.h"
#include "support/disk_images.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::ProgramOutcome;
using testing::RawVolume;
using testing::run_program;
using testing::TempFolder;

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string sim_bin = KORMIX_SIM_BIN;

// qemu-system-i386, stopped before its first instruction (-S), with the image as its floppy;
// killed and waited for when the test is done with it, whatever happens.
class Emulator {
public:
    Emulator(const std::string& folder, const std::string& image) {
        const std::string program = testing::tool_path("qemu-system-i386");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
                ::chdir(folder.c_str()) != 0) {
                ::_exit(127);
            }
            const std::string drive = "file=" + image + ",format=raw,if=floppy";
            ::execl(program.c_str(), program.c_str(), "-S", "-display", "none", "-nodefaults",
                    "-no-user-config", "-machine", "accel=tcg", "-drive", drive.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Emulator() { stop(); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            testing::wait_for_child(pid_, status, "qemu-system-i386", 30000);
            pid_ = -1;
        }
    }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// Whether another open of the file holds a lock on any of its bytes, as the emulator's does once
// its disk is open.
bool locked_by_another(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

TEST(EmulatorLock, AnImageARunningEmulatorHoldsIsRefusedUntilItIsGone) {
    std::string missing;
    if (!testing::tools_installed({"qemu-system-i386", "mkfs.fat", "mcopy"}, missing)) {
        GTEST_SKIP() << missing << " is not installed (.ci/run installs it)";
    }
    TempFolder folder;
    const std::string image = folder.file("floppy.img");
    testing::make_sparse_file(image, 1474560);
    const RawVolume volume{image, 0, 1474560};
    testing::format_volume(folder.path(), volume, {"-F", "12"});
    testing::put_file(folder.path(), volume, build_sample_driver(), "KXDRV.COM");
    const std::vector<uint8_t> before = testing::read_whole(image);

    Emulator emulator(folder.path(), "floppy.img");
    // The emulator opens its disks before it waits at its first instruction: a few seconds at
    // most, on a loaded machine.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!locked_by_another(image) && emulator.running() &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(locked_by_another(image)) << "the emulator never held the image";

    const std::vector<std::vector<std::string>> runs = {
        {install_bin, "--set", "vector=61"},
        {install_bin, "--show"},
        {install_bin, "--dry-run"},
        {sim_bin, "--set", "vector=61"},
    };
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run[0] + " " + run[1]);
        std::vector<std::string> args{"--image", "floppy.img"};
        args.insert(args.end(), run.begin() + 1, run.end());
        args.push_back("KXDRV.COM");
        const ProgramOutcome outcome = run_program(run[0], args, folder.path(), "");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("floppy.img is held open by another program, as an emulator "
                                   "holds the disks it runs on"),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("stop the emulator, or eject the disk from it"),
                  std::string::npos);
        EXPECT_TRUE(testing::read_whole(image) == before);
    }
    emulator.stop();
    const ProgramOutcome after =
        run_program(install_bin, {"--image", "floppy.img", "--set", "vector=61", "KXDRV.COM"},
                    folder.path(), "");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_FALSE(testing::read_whole(image) == before);
}

}  // namespace
}  // namespace kormix
