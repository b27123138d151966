// The save over a real folder, with another program at work between load and save, and with
// signals arriving while a save is slowed down in the middle of its write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "driver_builder.h"
#include "driver_file/driver_file_steps.h"
#include "image/driver_image.h"
#include "memory/real_mode_memory.h"
#include "platform/posix/posix_driver_files.h"
#include "platform/posix/termination_signals.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::read_file;
using testing::strip_markers;
using testing::TempFolder;
using testing::write_file;

// Files of the real file system, with a call before each write: where a test does what another
// program or a signal would do in the middle of a save.
class HookedDriverFiles : public DriverFiles {
public:
    explicit HookedDriverFiles(DriverFiles& real) : real_(real) {}

    std::function<void()> before_write;

    std::optional<std::string> find(const std::string& name) override {
        const auto found = real_.find(name);
        if (!found) {
            note_error(real_.last_error(), real_.last_error_path());
        }
        return found;
    }
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override {
        std::unique_ptr<DriverFile> file = real_.open_read_write(path);
        if (!file) {
            note_error(real_.last_error(), real_.last_error_path());
            return nullptr;
        }
        return std::make_unique<File>(std::move(file), *this);
    }
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override {
        return real_.open_read_only(path);
    }
    NameStatus look_at(const std::string& name) override { return real_.look_at(name); }
    NameStatus look_at_exactly(const std::string& name) override {
        return real_.look_at_exactly(name);
    }
    uint64_t process_id() const override { return real_.process_id(); }
    bool process_running(uint64_t id) const override { return real_.process_running(id); }
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override {
        return real_.create_new(path, permissions);
    }
    bool rename_over(const std::string& from, const std::string& to) override {
        return real_.rename_over(from, to);
    }
    bool remove(const std::string& path) override { return real_.remove(path); }
    bool flush_folder(const std::string& path) override { return real_.flush_folder(path); }
    std::vector<std::string> folder_names(const std::string& folder) override {
        return real_.folder_names(folder);
    }

private:
    class File : public DriverFile {
    public:
        File(std::unique_ptr<DriverFile> real, HookedDriverFiles& owner)
            : real_(std::move(real)), owner_(owner) {}
        long read(uint8_t* buffer, size_t length) override { return real_->read(buffer, length); }
        long write(const uint8_t* buffer, size_t length) override {
            if (owner_.before_write) {
                owner_.before_write();
            }
            return real_->write(buffer, length);
        }
        bool sync() override { return real_->sync(); }
        bool close() override { return real_->close(); }
        bool seek(uint64_t offset) override { return real_->seek(offset); }
        bool identify(FileIdentity& identity) override { return real_->identify(identity); }
        bool lock() override { return real_->lock(); }

    private:
        std::unique_ptr<DriverFile> real_;
        HookedDriverFiles& owner_;
    };

    DriverFiles& real_;
};

// The file steps of one run over a real folder, up to the save.
struct FolderRun {
    explicit FolderRun(DriverFiles& files, const std::string& name)
        : bytes(name + "\n"), run(console, memory, files) {}

    // Loads the driver and changes one byte of the image, as an editor would.
    void load_and_edit() {
        ask_driver_name(run);
        load_driver(run);
        check_signature(run);
        resolve_header(run);
        run.image.set_byte(run.image.vector_ptr, 0x1F);
    }

    StringSink sink;
    PlainStreamScreen screen{sink};
    StringByteSource bytes;
    StreamInput input{bytes};
    TextConsole console{screen, input};
    NoResidentMemory memory;
    Installer run;
};

// The current folder for the length of a test, so that the name question is answered with a
// relative name however long the temporary folder's path is.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(before_, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path before_;
};

const char* const changed_ending =
    "\nDisk file I/O error, could not write file.\n"
    "The driver file was changed by another program while this one ran; nothing was written.\n";

TEST(SaveOverARealFolder, WritesNothingWhenTheFileWasReplacedOrChanged) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Done between load and save; returns the path whose contents must be left alone.
        std::function<void(const TempFolder&)> change;
    };
    const std::vector<uint8_t> other = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'r', 'i', 'v', 'e', 'r'};
    const Case cases[] = {
        {"renamed, another file hard-linked in its place",
         [&](const TempFolder& dir) {
             fs::rename(dir.file("TARNWICK.COM"), dir.file("KEPT.COM"));
             write_file(dir.file("OTHER.DAT"), other);
             fs::create_hard_link(dir.file("OTHER.DAT"), dir.file("TARNWICK.COM"));
         }},
        {"renamed, a symbolic link to another file in its place",
         [&](const TempFolder& dir) {
             fs::rename(dir.file("TARNWICK.COM"), dir.file("KEPT.COM"));
             write_file(dir.file("OTHER.DAT"), other);
             fs::create_symlink(dir.file("OTHER.DAT"), dir.file("TARNWICK.COM"));
         }},
        {"cut to 100 bytes",
         [](const TempFolder& dir) { fs::resize_file(dir.file("TARNWICK.COM"), 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::vector<uint8_t> driver = build_sample_driver();
        write_file(dir.file("TARNWICK.COM"), driver);
        InFolder in(dir.path());
        PosixDriverFiles files;
        FolderRun f(files, "TARNWICK.COM");
        f.load_and_edit();
        c.change(dir);
        const std::vector<uint8_t> left = read_file(dir.file("TARNWICK.COM"));
        EXPECT_THROW(save_driver(f.run), FatalStop);
        const std::string& out = f.sink.text();
        EXPECT_EQ(out.substr(out.size() - std::string(changed_ending).size()), changed_ending);
        EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), left);
        if (fs::exists(dir.file("KEPT.COM"))) {
            EXPECT_EQ(read_file(dir.file("KEPT.COM")), driver);
        }
    }
}

TEST(SaveOverARealFolder, WritesTheEditWhenNothingChanged) {
    TempFolder dir;
    std::vector<uint8_t> driver = build_sample_driver();
    write_file(dir.file("TARNWICK.COM"), driver);
    InFolder in(dir.path());
    PosixDriverFiles files;
    FolderRun f(files, "TARNWICK.COM");
    f.load_and_edit();
    save_driver(f.run);
    driver[f.run.image.vector_ptr] = 0x1F;
    EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), driver);
}

// Each signal raised in the middle of the save's write: it acts only once the file is saved and
// closed, ends the program with 128 + its number, and says on standard error that the file was
// saved first.
TEST(SaveUnderSignals, ASignalInTheMiddleOfTheWriteActsAfterTheSaveAndSaysSo) {
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGRTMIN};
    for (const int signal : signals) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        TempFolder dir;
        std::vector<uint8_t> driver = build_sample_driver();
        write_file(dir.file("TARNWICK.COM"), driver);
        const std::string errors = dir.file("errors.txt");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::FILE* err = std::freopen(errors.c_str(), "w", stderr);
            static_cast<void>(err);
            if (::chdir(dir.path().c_str()) != 0) {
                ::_exit(126);
            }
            testing::bound_file_sizes();
            end_run_on_termination_signals();
            PosixDriverFiles posix(block_termination_signals);
            HookedDriverFiles files(posix);
            FolderRun f(files, "TARNWICK.COM");
            f.load_and_edit();
            files.before_write = [signal] { ::raise(signal); };
            try {
                save_driver(f.run);
            } catch (const FatalStop&) {
                ::_exit(1);
            }
            ::_exit(0);  // the signal did not act after the save
        }
        int status = 0;
        ASSERT_TRUE(testing::wait_for_child(pid, status, "the save"));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        driver[DriverSettings{}.vector_pointer - program_base] = 0x1F;
        EXPECT_EQ(read_file(dir.file("TARNWICK.COM")), driver);
        const std::vector<uint8_t> said = read_file(errors);
        EXPECT_EQ(std::string(said.begin(), said.end()),
                  "The driver file was saved before the program ended.\n");
    }
}

}  // namespace
}  // namespace kormix
