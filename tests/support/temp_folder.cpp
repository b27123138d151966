// The temporary folders and files of the tests, over the C++ library alone, so that they build
// on any platform; the host's part is in host_guard_*.cpp.
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/host_guard.h"

namespace kormix::testing {

// Makes uniquely named folders for tests and removes them again, with small helpers to fill and
// inspect them. Each folder made is noted with the host guard and forgotten once its removal has
// been tried; the guard is prepared once per process, before the first folder. Failure to make one
// comes back as an empty name, which TempFolder turns into an exception.
std::string make_temporary_folder() {
    std::error_code failed;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    if (failed) {
        return std::string();
    }
    static bool prepared = false;
    if (!prepared) {
        host_guard::prepare(base.string());
        prepared = true;
    }
    static std::mt19937_64 draw{std::random_device()()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            (base / (host_guard::prefix() + std::to_string(draw() % 1000000000000))).string();
        // False, and no error, where the name is taken already: another one is drawn.
        if (std::filesystem::create_directory(name, failed)) {
            host_guard::note(name);
            return name;
        }
        // A real error, such as a base that cannot be written, would meet every other name too, so
        // no further draws are made.
        if (failed) {
            return std::string();
        }
    }
    return std::string();
}

void remove_folder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // Forgotten only after the removal, so the folder stays noted while its contents are being
    // deleted.
    host_guard::forget(folder);
}

TempFolder::TempFolder() : path_(make_temporary_folder()) {
    if (path_.empty()) {
        // Throwing here means the destructor never runs, and there is no folder for it to remove.
        throw std::runtime_error("cannot make a temporary folder");
    }
}

TempFolder::~TempFolder() {
    remove_folder(path_);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kormix::testing
