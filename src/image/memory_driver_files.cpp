#include "image/memory_driver_files.h"

#include <algorithm>
#include <cstring>

#include "image/name_lookup.h"

namespace kormix {

class MemoryDriverFiles::File : public DriverFile {
public:
    File(MemoryDriverFiles& owner, std::vector<uint8_t>& bytes, bool writable = true)
        : owner_(owner), bytes_(bytes), writable_(writable) {}

    long read(uint8_t* buffer, size_t length) override {
        if (owner_.faults.read) {
            return -1;
        }
        const size_t count = std::min(length, bytes_.size() - std::min(position_, bytes_.size()));
        if (count > 0) {  // an empty file has no data pointer to copy from
            std::memcpy(buffer, bytes_.data() + position_, count);
        }
        position_ += count;
        return static_cast<long>(count);
    }

    long write(const uint8_t* buffer, size_t length) override {
        ++owner_.writes_;
        if (owner_.faults.write || !writable_) {
            return -1;
        }
        const size_t count = owner_.faults.short_write ? length / 2 : length;
        if (count == 0) {
            return 0;
        }
        if (position_ + count > bytes_.size()) {
            bytes_.resize(position_ + count);
        }
        std::memcpy(bytes_.data() + position_, buffer, count);
        position_ += count;
        return static_cast<long>(count);
    }

    bool sync() override { return !owner_.faults.sync; }

    bool close() override { return ++owner_.closes_ != owner_.faults.fail_close; }

private:
    MemoryDriverFiles& owner_;
    std::vector<uint8_t>& bytes_;
    bool writable_;
    size_t position_ = 0;
};

void MemoryDriverFiles::add_file(const std::string& path, std::vector<uint8_t> bytes, bool readable,
                                 bool writable) {
    files_[path] = Entry{std::move(bytes), readable, writable};
}

const std::vector<uint8_t>& MemoryDriverFiles::contents(const std::string& path) const {
    return files_.at(path).bytes;
}

std::optional<std::string> MemoryDriverFiles::find(const std::string& name) {
    if (faults.find) {
        return std::nullopt;
    }
    auto entries_of = [this](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& [path, entry] : files_) {
            if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                path.find('/', folder.size()) == std::string::npos) {
                names.push_back(path.substr(folder.size()));
            }
        }
        return names;
    };
    auto accepts = [this](const std::string& path) {
        const auto it = files_.find(path);
        return it != files_.end() && it->second.readable;
    };
    return look_up_name(name, entries_of, accepts);
}

std::unique_ptr<DriverFile> MemoryDriverFiles::open_read_write(const std::string& path) {
    ++opens_;
    const auto it = files_.find(path);
    if (it == files_.end() || !it->second.readable || !it->second.writable ||
        opens_ == faults.fail_open) {
        return nullptr;
    }
    return std::make_unique<File>(*this, it->second.bytes);
}

std::unique_ptr<DriverFile> MemoryDriverFiles::open_read_only(const std::string& path) {
    ++read_only_opens_;
    const auto it = files_.find(path);
    if (it == files_.end() || !it->second.readable || faults.read_only_open) {
        return nullptr;
    }
    return std::make_unique<File>(*this, it->second.bytes, false);
}

bool MemoryDriverFiles::save_copy(const std::string& path, const std::string& copy_path) {
    const auto it = files_.find(path);
    if (it == files_.end() || !it->second.readable || faults.copy) {
        return false;
    }
    files_[copy_path] = Entry{it->second.bytes, true, true};
    return true;
}

}  // namespace kormix
