#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kormix::testing {

// A fresh empty folder under the system's temporary folder (TMPDIR where it is set): "" when none
// could be made. Removed by remove_folder; where the host has termination signals, also by their
// handler, or, once this process is gone, by the next test process that makes one.
std::string make_temporary_folder();
void remove_folder(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
// The names in a folder, sorted: what a test of a fault checks beside the files' bytes.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace kormix::testing
