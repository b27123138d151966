#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kormix::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read(const std::string& name) const;

private:
    std::string path_;
};

// Runs a shell command line; returns its exit status (-1 when it did not exit normally).
int run_command(const std::string& command);
// Runs a command line and captures its standard output.
std::string command_output(const std::string& command, int* status);

}  // namespace kormix::testing
