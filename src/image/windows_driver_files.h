#pragma once

#include <functional>
#include <memory>

#include "image/driver_files.h"

namespace kormix {

// Taken when a file is opened for writing and let go after it is closed; the program passes one
// that holds off the console's Ctrl-C and close, so a save is never cut between write and close.
using HoldWhileOpen = std::function<std::shared_ptr<void>()>;

// Files through the Windows file API. The file system itself matches names regardless of letter
// case, so a name is looked up once, as written: a second look-up through the folder's entries
// could only find another file than the one the system would open.
class WindowsDriverFiles : public DriverFiles {
public:
    explicit WindowsDriverFiles(HoldWhileOpen hold = nullptr) : hold_(std::move(hold)) {}

    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;

private:
    HoldWhileOpen hold_;
};

}  // namespace kormix
