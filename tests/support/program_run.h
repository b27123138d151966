#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

private:
    std::string path_;
};

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
// The names in a folder, sorted: what a test of a fault checks beside the files' bytes.
std::vector<std::string> names_in(const std::string& folder);

struct ProgramOutcome {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Variables set (or, with a null value, removed) in a program's environment.
using Environment = std::vector<std::pair<std::string, const char*>>;

// Runs `program` with `args` in `folder`, standard input from `input`.
ProgramOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::string& input,
                           const Environment& environment = {});

}  // namespace kormix::testing
