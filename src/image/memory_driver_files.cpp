#include "image/memory_driver_files.h"

#include <algorithm>
#include <cstring>

#include "image/name_lookup.h"

namespace kormix {

class MemoryDriverFiles::File : public DriverFile {
public:
    File(MemoryDriverFiles& owner, Entry& entry, bool writable = true)
        : owner_(owner), entry_(entry), writable_(writable) {}

    long read(uint8_t* buffer, size_t length) override {
        if (fail(owner_.faults.read)) {
            return -1;
        }
        std::vector<uint8_t>& bytes = entry_.bytes;
        const size_t count = std::min(length, bytes.size() - std::min(position_, bytes.size()));
        if (count > 0) {  // an empty file has no data pointer to copy from
            std::memcpy(buffer, bytes.data() + position_, count);
        }
        position_ += count;
        return static_cast<long>(count);
    }

    long write(const uint8_t* buffer, size_t length) override {
        ++owner_.writes_;
        if (fail(owner_.faults.write) || !writable_) {
            return -1;
        }
        const size_t count = owner_.faults.short_write ? (length + 1) / 2 : length;
        if (count < length) {
            error_ = ENOSPC;
        }
        if (count == 0) {
            return 0;
        }
        std::vector<uint8_t>& bytes = entry_.bytes;
        if (position_ + count > bytes.size()) {
            bytes.resize(position_ + count);
        }
        std::memcpy(bytes.data() + position_, buffer, count);
        position_ += count;
        return static_cast<long>(count);
    }

    bool sync() override { return !fail(owner_.faults.sync); }

    bool close() override {
        const bool failed = ++owner_.closes_ == owner_.faults.fail_close;
        return !fail(failed);
    }

    bool rewind() override {
        if (fail(false)) {
            return false;
        }
        position_ = 0;
        return true;
    }

    bool identify(FileIdentity& identity) override {
        if (fail(false)) {
            return false;
        }
        identity.device = 1;
        identity.inode = entry_.inode;
        identity.length = entry_.bytes.size();
        return true;
    }

private:
    // Counts the operation; true, with the error noted, when it is to fail.
    bool fail(bool told_to) {
        if (owner_.fails_now() || told_to) {
            error_ = owner_.faults.error;
            return true;
        }
        return false;
    }

    MemoryDriverFiles& owner_;
    Entry& entry_;
    bool writable_;
    size_t position_ = 0;
};

void MemoryDriverFiles::add_file(const std::string& path, std::vector<uint8_t> bytes, bool readable,
                                 bool writable) {
    files_[path] = Entry{std::move(bytes), readable, writable, next_inode_++};
}

void MemoryDriverFiles::change_file(const std::string& path, std::vector<uint8_t> bytes) {
    files_.at(path).bytes = std::move(bytes);
}

void MemoryDriverFiles::rename_file(const std::string& from, const std::string& to) {
    Entry entry = std::move(files_.at(from));
    files_.erase(from);
    files_[to] = std::move(entry);
}

const std::vector<uint8_t>& MemoryDriverFiles::contents(const std::string& path) const {
    return files_.at(path).bytes;
}

std::vector<std::string> MemoryDriverFiles::paths() const {
    std::vector<std::string> all;
    for (const auto& [path, entry] : files_) {
        all.push_back(path);
    }
    return all;
}

std::optional<std::string> MemoryDriverFiles::find(const std::string& name) {
    if (faults.find) {
        note_error(ENOENT, name);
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
    int error = ENOENT;
    std::string error_path = name;
    auto accepts = [&](const std::string& path) {
        const auto it = files_.find(path);
        if (it != files_.end() && !it->second.readable && error == ENOENT) {
            error = EACCES;
            error_path = path;
        }
        return it != files_.end() && it->second.readable;
    };
    const std::optional<std::string> found = look_up_name(name, entries_of, accepts);
    if (!found) {
        note_error(error, error_path);
    }
    return found;
}

std::unique_ptr<DriverFile> MemoryDriverFiles::open_read_write(const std::string& path) {
    ++opens_;
    if (before_open) {
        before_open(opens_);
    }
    const auto it = files_.find(path);
    if (it == files_.end()) {
        note_error(ENOENT, path);
        return nullptr;
    }
    if (!it->second.readable || !it->second.writable) {
        note_error(EACCES, path);
        return nullptr;
    }
    if (fails_now() || opens_ == faults.fail_open) {
        note_error(faults.error, path);
        return nullptr;
    }
    return std::make_unique<File>(*this, it->second);
}

std::unique_ptr<DriverFile> MemoryDriverFiles::open_read_only(const std::string& path) {
    ++read_only_opens_;
    const auto it = files_.find(path);
    if (it == files_.end() || !it->second.readable || faults.read_only_open) {
        note_error(it == files_.end()      ? ENOENT
                   : faults.read_only_open ? faults.error
                                           : EACCES,
                   path);
        return nullptr;
    }
    return std::make_unique<File>(*this, it->second, false);
}

bool MemoryDriverFiles::save_copy(const std::string& path, const std::string& copy_path) {
    const auto it = files_.find(path);
    if (it == files_.end() || !it->second.readable || faults.copy) {
        return false;
    }
    files_[copy_path] = Entry{it->second.bytes, true, true, next_inode_++};
    return true;
}

}  // namespace kormix
