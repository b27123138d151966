#pragma once

#include <string>

#include "memory_image_file.h"

namespace kormix {

// The file is opened for reading and writing by load, so a file that could not be written back
// is refused before the dialogue starts; store writes through the same descriptor.
class WindowsMemoryImageFile : public MemoryImageFile {
public:
    explicit WindowsMemoryImageFile(std::string path) : path_(std::move(path)) {}
    ~WindowsMemoryImageFile() override;
    WindowsMemoryImageFile(const WindowsMemoryImageFile&) = delete;
    WindowsMemoryImageFile& operator=(const WindowsMemoryImageFile&) = delete;

    bool load(std::vector<uint8_t>& bytes, std::string& problem) override;
    bool store(const std::vector<uint8_t>& bytes, std::string& problem) override;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace kormix
