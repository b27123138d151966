/*
 * A driver file system held in memory, whose operations can be made to fail on demand. Names map
 * to shared entries, and an open File holds its entry directly, so a rename or removal leaves it
 * on the same bytes. Faults, hooks, counters and the set of locked inodes lie in the owner and are
 * shared by its Files, which must not outlive it. Failures are told through the File's own error
 * number, or through the owner's last error where no File was opened or the operation works on
 * names.
 */
#include "image/memory_driver_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "image/name_lookup.h"
#include "image/span_journal.h"

namespace kormix {

class MemoryDriverFiles::File : public DriverFile {
public:
    // A backup's copy takes none of the faults told to the driver's writes, flush and close,
    // nor counts among its writes and closes; it fails only as the n-th operation.
    File(MemoryDriverFiles& owner, std::shared_ptr<Entry> entry, bool writable = true,
         bool copy = false, bool hooked = false)
        : owner_(owner),
          entry_(std::move(entry)),
          writable_(writable),
          copy_(copy),
          hooked_(hooked) {}
    // A File dropped without close() must still give up its lock, or the inode would stay locked
    // for later opens.
    ~File() override { unlock(); }

    long read(uint8_t* buffer, size_t length) override {
        if (owner_.before_read) {
            owner_.before_read();
        }
        if (fail(owner_.faults.read)) {
            return -1;
        }
        std::vector<uint8_t>& bytes = entry_->bytes;
        // A seek may have gone past the end. With 10 bytes and position 12, `from` is 10 and the
        // count 0, where a plain subtraction would wrap around.
        const size_t from = std::min(position_, bytes.size());
        const size_t count = std::min(length, bytes.size() - from);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, buffer);
        position_ += count;
        return static_cast<long>(count);
    }

    long write(const uint8_t* buffer, size_t length) override {
        // Counted before any fault is looked at, so a write that fails still has its number.
        owner_.writes_ += copy_ ? 0 : 1;
        if (fail(owner_.faults.write && !copy_) || !writable_) {
            return -1;
        }
        // The first write goes through and later ones take nothing, so a caller that loops until
        // all is written must treat 0 as a failure.
        if (owner_.faults.stall && !copy_ && owner_.writes_ > 1) {
            return 0;
        }
        // The short count is rounded up: 5 bytes become 3, and 1 stays 1, so a caller that goes on
        // with the rest does finish.
        const size_t count = owner_.faults.short_write && !copy_ ? length - length / 2 : length;
        if (count < length) {
            error_ = ENOSPC;
        }
        std::vector<uint8_t>& bytes = entry_->bytes;
        // Never shrinks the file: at position 8 of 10 bytes, writing 4 makes 12, and writing 1
        // leaves 10. A gap left by a seek past the end is filled with zeros.
        bytes.resize(std::max(bytes.size(), position_ + count));
        std::copy_n(buffer, count, bytes.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ += count;
        return static_cast<long>(count);
    }

    bool sync() override { return !fail(owner_.faults.sync && !copy_); }

    bool close() override {
        // The lock goes first, so that a close told to fail releases it too.
        unlock();
        if (copy_) {
            if (fail(false)) {
                return false;
            }
            // Runs once the copy is closed without error, while it still has the name it was made
            // under.
            if (hooked_ && owner_.before_copy_in_place) {
                owner_.before_copy_in_place();
            }
            return true;
        }
        // Raised outside fail(), so the number of this close does not depend on whether the
        // operation fails for another reason.
        const bool failed = ++owner_.closes_ == owner_.faults.fail_close;
        return !fail(failed);
    }

    bool seek(uint64_t offset) override {
        if (fail(false)) {
            return false;
        }
        position_ = static_cast<size_t>(offset);
        return true;
    }

    bool identify(FileIdentity& identity) override {
        if (fail(false)) {
            return false;
        }
        // One device for all entries, so the inode alone tells files apart.
        identity.device = 1;
        identity.inode = entry_->inode;
        identity.length = entry_->bytes.size();
        identity.permissions = entry_->permissions;
        return true;
    }

    bool lock() override {
        if (fail(false)) {
            return false;
        }
        if (owner_.faults.lock_error != 0) {
            error_ = owner_.faults.lock_error;
            return false;
        }
        // Locks go by inode rather than by name or File: a second open of the same entry is
        // refused, even through a link.
        if (owner_.locks_.count(entry_->inode) != 0) {
            error_ = EWOULDBLOCK;
            return false;
        }
        owner_.locks_.insert(entry_->inode);
        locked_ = true;
        return true;
    }

private:
    // Counts the operation; true, with the error noted, when it is to fail.
    bool fail(bool told_to) {
        // fails_now() must stand first: with `told_to` before it, a told failure would skip the
        // count and shift the number of each later operation.
        if (owner_.fails_now() || told_to) {
            error_ = owner_.faults.error;
            return true;
        }
        return false;
    }

    void unlock() {
        // Only the File that took the lock may erase it; one that was refused would otherwise
        // release the holder's lock when it closes.
        if (locked_) {
            owner_.locks_.erase(entry_->inode);
            locked_ = false;
        }
    }

    MemoryDriverFiles& owner_;
    std::shared_ptr<Entry> entry_;
    bool writable_;
    bool copy_;
    bool hooked_;
    bool locked_ = false;
    size_t position_ = 0;
};

void MemoryDriverFiles::add_file(const std::string& path, std::vector<uint8_t> bytes, bool readable,
                                 bool writable) {
    // A path already there gets a new entry with a new inode, as if another file had taken its
    // place; Files open on the old entry keep the old bytes.
    files_[path] =
        std::make_shared<Entry>(Entry{std::move(bytes), readable, writable, ++last_inode_, ""});
}

void MemoryDriverFiles::add_folder(const std::string& path) {
    add_special(path, "a folder");
}

void MemoryDriverFiles::add_special(const std::string& path, const std::string& kind) {
    // Marked readable and writable, so that its kind is what refuses it and not its permissions.
    files_[path] = std::make_shared<Entry>(Entry{{}, true, true, ++last_inode_, kind});
}

void MemoryDriverFiles::add_link(const std::string& link, const std::string& target) {
    // Both names share one entry, and so its bytes, inode and lock. The target must exist, as at()
    // throws otherwise.
    files_[link] = files_.at(target);
}

void MemoryDriverFiles::change_file(const std::string& path, std::vector<uint8_t> bytes) {
    // Changes the bytes within the entry: the inode stays, and Files already open see the new
    // contents.
    files_.at(path)->bytes = std::move(bytes);
}

void MemoryDriverFiles::rename_file(const std::string& from, const std::string& to) {
    // The entry is taken out before its old name is erased, which keeps it alive. Unlike
    // rename_over, this counts no operation and meets no fault.
    std::shared_ptr<Entry> entry = files_.at(from);
    files_.erase(from);
    files_[to] = std::move(entry);
}

void MemoryDriverFiles::lock_elsewhere(const std::string& path) {
    // A later lock() on this entry fails with EWOULDBLOCK, and closing the refused File leaves the
    // lock in place.
    locks_.insert(files_.at(path)->inode);
}

const std::vector<uint8_t>& MemoryDriverFiles::contents(const std::string& path) const {
    return files_.at(path)->bytes;
}

std::vector<std::string> MemoryDriverFiles::names() const {
    std::vector<std::string> all;
    for (const auto& [path, entry] : files_) {
        all.push_back(path);
    }
    return all;
}

std::shared_ptr<MemoryDriverFiles::Entry> MemoryDriverFiles::entry_of(
    const std::string& path) const {
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : it->second;
}

std::vector<std::string> MemoryDriverFiles::entries_in(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [path, entry] : files_) {
        // What follows the folder, where that is one name and no path under another folder.
        if (path.compare(0, folder.size(), folder) == 0) {
            std::string name = path.substr(folder.size());
            // For "d/", the path "d/a.com" gives "a.com" while "d/e/b.com" is left out; an empty
            // folder gives the names without a slash.
            if (name.find('/') == std::string::npos) {
                names.push_back(std::move(name));
            }
        }
    }
    return names;
}

std::optional<std::string> MemoryDriverFiles::find(const std::string& name) {
    if (faults.find) {
        note_error(ENOENT, name);
        return std::nullopt;
    }
    return find_by_letter_case(name, [this](const std::string& path) -> std::optional<Refusal> {
        const std::shared_ptr<Entry> entry = entry_of(path);
        if (entry == nullptr) {
            return Refusal{ENOENT, ""};
        }
        // The kind is looked at before readability, so a folder or a FIFO is told as such rather
        // than as EACCES.
        if (!entry->kind.empty()) {
            return Refusal{0, entry->kind};
        }
        if (!entry->readable) {
            return Refusal{EACCES, ""};
        }
        return std::nullopt;
    });
}

std::unique_ptr<DriverFile> MemoryDriverFiles::open_read_write(const std::string& path) {
    ++opens_;
    // The hook runs before the entry is looked up, so this open already sees what the hook adds,
    // renames or removes.
    if (before_open) {
        before_open(opens_);
    }
    const std::shared_ptr<Entry> entry = entry_of(path);
    if (entry == nullptr) {
        note_error(ENOENT, path);
        return nullptr;
    }
    if (!entry->kind.empty()) {
        note_not_regular(path, entry->kind);
        return nullptr;
    }
    if (!entry->readable || !entry->writable) {
        note_error(EACCES, path);
        return nullptr;
    }
    // Reached only by an open that would succeed: one refused above raises `opens_` but is not
    // counted by fails_now().
    if (fails_now() || opens_ == faults.fail_open) {
        note_error(faults.error, path);
        return nullptr;
    }
    return std::make_unique<File>(*this, entry);
}

std::unique_ptr<DriverFile> MemoryDriverFiles::open_read_only(const std::string& path) {
    // Kept apart from `opens_`, so that read-only opens do not shift which open `fail_open` hits.
    ++read_only_opens_;
    const std::shared_ptr<Entry> entry = entry_of(path);
    if (entry != nullptr && !entry->kind.empty()) {
        note_not_regular(path, entry->kind);
        return nullptr;
    }
    if (entry == nullptr || !entry->readable || faults.read_only_open) {
        // Absence wins over the told fault, and the fault over missing permission.
        note_error(entry == nullptr ? ENOENT : faults.read_only_open ? faults.error : EACCES, path);
        return nullptr;
    }
    return std::make_unique<File>(*this, entry, false);
}

NameStatus MemoryDriverFiles::look_at_exactly(const std::string& name) {
    NameStatus status;
    const std::shared_ptr<Entry> entry = entry_of(name);
    if (!entry) {
        // The empty path tells look_at() to go on to the next candidate.
        return status;
    }
    status.path = name;
    status.kind = entry->kind.empty()         ? NameKind::regular
                  : entry->kind == "a folder" ? NameKind::folder
                                              : NameKind::other;
    status.identity.device = 1;
    status.identity.inode = entry->inode;
    status.identity.length = entry->bytes.size();
    return status;
}

std::unique_ptr<DriverFile> MemoryDriverFiles::create_new(const std::string& path,
                                                          uint32_t permissions) {
    if (files_.count(path) != 0) {
        note_error(EEXIST, path);
        return nullptr;
    }
    // A save's journal is no backup's copy: neither its fault nor its hook are the journal's.
    const bool copy = !is_journal_name(path);
    if ((faults.copy && copy) || fails_now()) {
        note_error(faults.error, path);
        return nullptr;
    }
    // The name is there, with no bytes, from this moment, so a save that stops before its first
    // write still leaves an entry behind.
    add_file(path, {});
    files_.at(path)->permissions = permissions;
    // The journal too is opened as a copy, to keep it out of the driver's write and close counts;
    // only the hook tells the two apart.
    return std::make_unique<File>(*this, files_.at(path), true, true, copy);
}

bool MemoryDriverFiles::rename_over(const std::string& from, const std::string& to) {
    if (faults.rename || fails_now()) {
        note_error(faults.error, to);
        return false;
    }
    const std::shared_ptr<Entry> entry = entry_of(from);
    if (entry == nullptr) {
        note_error(ENOENT, from);
        return false;
    }
    files_.erase(from);
    // What had the name `to` loses it, but a File open on it keeps that entry and any lock on its
    // inode.
    files_[to] = entry;
    return true;
}

bool MemoryDriverFiles::remove(const std::string& path) {
    // Does not call fails_now(), so a removal takes no number among the counted operations.
    if (faults.remove) {
        note_error(faults.error, path);
        return false;
    }
    if (files_.erase(path) == 0) {
        note_error(ENOENT, path);
        return false;
    }
    return true;
}

bool MemoryDriverFiles::flush_folder(const std::string& path) {
    // Nothing needs flushing in memory; the call only counts as an operation and can be told to
    // fail.
    if (faults.flush_folder || fails_now()) {
        note_error(faults.error, path);
        return false;
    }
    return true;
}

std::vector<std::string> MemoryDriverFiles::folder_names(const std::string& folder) {
    return entries_in(folder);
}

}  // namespace kormix
