#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// Called when a file is opened for writing; the pointer it returns is dropped after the file is
// closed. The program passes one that defers the console control handler (Ctrl-C and console
// close), so a save is never cut between write and close.
using SignalBlocker = std::function<std::shared_ptr<void>()>;

// The system's error number (as errno has them) that tells a Win32 error best, so that the
// steps' reasons read the same everywhere; EIO for one with no counterpart.
int errno_for_windows_error(unsigned long error);

// A Win32 error as the steps would tell it: the text of its errno counterpart.
std::string windows_error_text(unsigned long error);

// A file's identity from what GetFileInformationByHandle tells: the volume's serial number and
// the file's index on it, and its size.
FileIdentity identity_from_information(unsigned long volume, unsigned long index_high,
                                       unsigned long index_low, unsigned long size_high,
                                       unsigned long size_low);

// Files through the Windows file API. The file system itself matches names regardless of letter
// case, so a name is looked up once, as written: a second look-up through the folder's entries
// could only find another file than the one the system would open. The name found is the one the
// folder holds, in its own letter case, as elsewhere. Paths longer than the file API's classic
// limit of 260 characters work too.
class WindowsDriverFiles : public DriverFiles {
public:
    explicit WindowsDriverFiles(SignalBlocker block_signals = nullptr)
        : block_signals_(std::move(block_signals)) {}

    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override;
    // The system matches names in any letter case itself: no folder is listed for it.
    NameStatus look_at(const std::string& name) override { return look_at_exactly(name); }
    NameStatus look_at_exactly(const std::string& name) override;
    std::unique_ptr<DriverFile> create_new(const std::string& path, uint32_t permissions) override;
    bool rename_over(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool flush_folder(const std::string& path) override;
    std::vector<std::string> folder_names(const std::string& folder) override;
    uint64_t process_id() const override;
    bool process_running(uint64_t id) const override;

private:
    void note_failure(const std::string& path, int error, const char* kind);

    SignalBlocker block_signals_;
};

}  // namespace kormix
