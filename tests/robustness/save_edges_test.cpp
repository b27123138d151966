// The save's edges (save_edges.json) run in-process over this platform's own driver files in a
// real folder, with another program's act and each fault injected through the driver-file seam.
#include "robustness/save_edges.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "dialogue/installer.h"
#include "dialogue/quiet_run.h"
#include "image/span_journal.h"
#include "memory/real_mode_memory.h"
#include "platform/platform.h"
#include "run/installation_run.h"
#include "support/run_fixture.h"
#include "support/temp_folder.h"

namespace kormix {
namespace {

using testing::SaveEdge;

// The platform's files, with the edge's one fault and another program's act at the save's open.
class EdgeFiles : public DriverFiles {
public:
    // Keeps only a reference to the platform's files, which must outlive this object.
    EdgeFiles(DriverFiles& real, std::string fault) : real_(real), fault_(std::move(fault)) {}

    std::function<void()> at_save;

    std::optional<std::string> find(const std::string& name) override {
        return noted(real_.find(name));
    }
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override {
        if (++opens_ == 2 && at_save) {
            at_save();
        }
        return wrap(noted(real_.open_read_write(path)), "driver-");
    }
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override {
        return noted(real_.open_read_only(path));
    }
    std::unique_ptr<DriverFile> open_to_lock(const std::string& path) override {
        return noted(real_.open_to_lock(path));
    }
    NameStatus look_at(const std::string& name) override { return real_.look_at(name); }
    NameStatus look_at_exactly(const std::string& name) override {
        return real_.look_at_exactly(name);
    }
    uint64_t process_id() const override { return real_.process_id(); }
    bool process_running(uint64_t id) const override { return real_.process_running(id); }
    // The backup's faults are its copy's, not the save's journal's.
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override {
        return is_journal_name(path) ? noted(real_.create_new(path, permissions))
                                     : wrap(noted(real_.create_new(path, permissions)), "backup-");
    }
    bool rename_over(const std::string& from, const std::string& to) override {
        return fault_ == "backup-rename" ? failed(EIO, to) : noted(real_.rename_over(from, to));
    }
    bool remove(const std::string& path) override { return noted(real_.remove(path)); }
    bool flush_folder(const std::string& path) override {
        return fault_ == "folder-flush" && !is_journal_name(path) ? failed(EIO, path)
                                                                  : noted(real_.flush_folder(path));
    }
    std::vector<std::string> folder_names(const std::string& folder) override {
        return real_.folder_names(folder);
    }

private:
    // A file whose writes or flush fail where the edge says: "driver-write", "backup-write"...
    class File : public DriverFile {
    public:
        File(std::unique_ptr<DriverFile> real, bool fail_write, bool fail_sync, int error)
            : real_(std::move(real)),
              fail_write_(fail_write),
              fail_sync_(fail_sync),
              fault_error_(error) {}
        long read(uint8_t* buffer, size_t length) override {
            return took(real_->read(buffer, length));
        }
        long write(const uint8_t* buffer, size_t length) override {
            if (fail_write_) {
                fail_write_ = false;  // once: the old bytes go back through the next
                error_ = fault_error_;
                return -1;
            }
            return took(real_->write(buffer, length));
        }
        bool sync() override {
            if (fail_sync_) {
                fail_sync_ = false;
                error_ = fault_error_;
                return false;
            }
            return took(real_->sync());
        }
        bool close() override { return took(real_->close()); }
        bool seek(uint64_t offset) override { return took(real_->seek(offset)); }
        bool identify(FileIdentity& identity) override { return took(real_->identify(identity)); }
        bool lock() override { return took(real_->lock()); }

    private:
        // The wrapped call is evaluated as the argument, before this body, so real_->error() is
        // read after that call. The copy is needed because the run holds this wrapper, not the
        // file behind it.
        template <typename Result>
        Result took(Result result) {
            error_ = real_->error();
            return result;
        }
        std::unique_ptr<DriverFile> real_;
        bool fail_write_;
        bool fail_sync_;
        int fault_error_;
    };

    // Prefix and operation together form the fault's word: for "backup-sync", a file wrapped as
    // "backup-" gets fail_write false, fail_sync true and ENOSPC. A null file stays null, so a
    // failed open still looks like one.
    std::unique_ptr<DriverFile> wrap(std::unique_ptr<DriverFile> file, const std::string& whose) {
        if (!file) {
            return nullptr;
        }
        // Writes of a backup meet a full disk; the driver's meet a failing one.
        const int error = whose == "backup-" ? ENOSPC : EIO;
        return std::make_unique<File>(std::move(file), fault_ == whose + "write",
                                      fault_ == whose + "sync", error);
    }
    // Serves optional, unique_ptr and bool alike, since each tests false on failure. The error is
    // copied because the run deals with this object, not with real_.
    template <typename Result>
    Result noted(Result result) {
        if (!result) {
            note_error(real_.last_error(), real_.last_error_path());
        }
        return result;
    }
    bool failed(int error, const std::string& path) {
        note_error(error, path);
        return false;
    }

    DriverFiles& real_;
    std::string fault_;
    int opens_ = 0;
};

TEST(SaveEdges, EachHoldsInProcessOverThePlatformsOwnFiles) {
    const std::unique_ptr<Platform> platform = make_platform();
    for (const SaveEdge& edge : testing::save_edges()) {
        SCOPED_TRACE(edge.name);
        testing::TempFolder folder;
        testing::EdgeFiles bytes = testing::prepare_edge_folder(edge, folder.path());
        EdgeFiles files(platform->files(), edge.fault);
        bool applies = true;
        files.at_save = [&] { applies = testing::act_on_driver(edge, folder.path(), bytes); };
        // The driver by its operand: the folder's path may be longer than the name question takes.
        QuietRun<> quiet(files, testing::edge_answers("").substr(1));
        RunOptions options;
        options.driver = folder.file("D.COM");
        options.backup = true;
        const int status = run_installation(quiet.run, options);
        if (!applies) {
            continue;  // another program could not have done it either
        }
        testing::check_edge_outcome(edge, folder.path(), status, quiet.output(), bytes);
    }
}

}  // namespace
}  // namespace kormix
