#pragma once

#include <functional>
#include <memory>

#include "image/driver_files.h"

namespace kormix {

// Called when a file is opened for writing; the pointer it returns is dropped with the open file,
// after its close. The program passes one that blocks the signals that would end it, so a save is
// never cut between write and close, nor between a failed write and the old bytes put back.
using SignalBlocker = std::function<std::shared_ptr<void>()>;

class PosixDriverFiles : public DriverFiles {
public:
    explicit PosixDriverFiles(SignalBlocker block_signals = nullptr)
        : block_signals_(std::move(block_signals)) {}

    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override;
    // For writing too: flock over NFS is a lock of the whole file, which must be open for writing.
    std::unique_ptr<DriverFile> open_to_lock(const std::string& path) override;
    NameStatus look_at_exactly(const std::string& name) override;
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override;
    bool rename_over(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool flush_folder(const std::string& path) override;
    std::vector<std::string> folder_names(const std::string& folder) override;
    uint64_t process_id() const override;
    bool process_running(uint64_t id) const override;

private:
    std::unique_ptr<DriverFile> open_file(const std::string& path, int flags, bool blocking);

    SignalBlocker block_signals_;
};

}  // namespace kormix
