/*
 * Loads a simulated PC's memory image and later writes back just the bytes that changed. load
 * opens the descriptor and records the file's identity and bytes; store needs both, so it may only
 * follow a successful load. store then locks the file, checks that it is still as loaded, writes
 * the differing spans and flushes them, undoing the work from the loaded bytes if a step fails.
 * fd_ stays open between the two calls, and the destructor closes it if store has not.
 */
#include "memory_image_file.h"

#include <cerrno>
#include <cstring>

#include "memory/flat_memory.h"
#include "platform/descriptor_io.h"
#include "platform/picture_file.h"

namespace kormix {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Reads errno, so it has to be called before anything else that may set it.
std::string because(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

DiskMemoryImageFile::~DiskMemoryImageFile() {
    if (fd_ >= 0) {
        descriptor_io::close(fd_);
    }
}

bool DiskMemoryImageFile::load(std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    fd_ = descriptor_io::open_read_write(path_.c_str());
    if (fd_ < 0) {
        problem = because("cannot open " + name + " for reading and writing");
        return false;
    }
    bool regular = false;
    uint64_t size = 0;
    if (!descriptor_io::examine(fd_, regular, size)) {
        problem = because("cannot examine " + name);
        return false;
    }
    if (!regular) {
        problem = name + " is not a regular file";
        return false;
    }
    // Checked before any memory is set aside, so a file of the wrong size costs nothing to refuse.
    if (size != FlatMemory::size) {
        problem = name + " holds " + std::to_string(size) + " bytes, not " +
                  std::to_string(FlatMemory::size);
        return false;
    }
    bytes.assign(FlatMemory::size, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked for, so the loop goes on from done until the
        // image is full.
        const long got = descriptor_io::read_some(fd_, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            problem = because("cannot read " + name);
            return false;
        }
        // The size was right a moment ago, so an early end means the file shrank while it was
        // being read.
        if (got == 0) {
            problem = name + " ended after " + std::to_string(done) + " bytes";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    if (!descriptor_io::identity(fd_, loaded_identity_)) {
        problem = because("cannot examine " + name);
        return false;
    }
    // The baseline for the rest of the run: store compares the file and the new image with it and
    // restores from it.
    loaded_ = bytes;
    return true;
}

// Three things have to match: the open file's identity and length, the file now found under the
// path, and every byte. The answer holds only while other writers keep out, which is why store
// takes the lock first.
bool DiskMemoryImageFile::unchanged_since_load(std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    FileIdentity now;
    if (!descriptor_io::identity(fd_, now)) {
        problem = because("cannot examine " + name);
        return false;
    }
    // The descriptor follows the file even when another is renamed over its path. Looking the path
    // up again catches that, since a write would then go to a file no longer found there.
    const std::optional<FileIdentity> at_path = identity_of(path_);
    bool same = now.same_file(loaded_identity_) && now.length == loaded_identity_.length &&
                at_path && at_path->same_file(now);
    std::vector<uint8_t> bytes(loaded_.size());
    size_t done = 0;
    while (same && done < bytes.size()) {
        // Reads at explicit offsets, because load has left the file position at the end.
        const long got =
            descriptor_io::read_some_at(fd_, bytes.data() + done, bytes.size() - done, done);
        if (got < 0) {
            problem = because("cannot read " + name + " again");
            return false;
        }
        // An end of file before the loaded length counts as a change and ends the loop, not as a
        // read error.
        same = got > 0;
        done += static_cast<size_t>(got);
    }
    if (!same || bytes != loaded_) {
        problem = name +
                  " was changed by another run since it was read, so it is left as that "
                  "run wrote it";
        return false;
    }
    return true;
}

// Expects bytes to be as long as loaded_, which store checks beforehand. With 1 2 3 4 5 loaded and
// 1 9 9 4 7 new, the spans are {1, 2} and {4, 1}.
std::vector<DiskMemoryImageFile::Span> DiskMemoryImageFile::changed_spans(
    const std::vector<uint8_t>& bytes) const {
    std::vector<Span> spans;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] == loaded_[at]) {
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < bytes.size() && bytes[at] != loaded_[at]) {
            ++at;
        }
        spans.push_back({start, at - start});
    }
    return spans;
}

// The buffer is a whole image, indexed by the same offsets as the file, so the new image and
// loaded_ can both be passed. done is kept up to date on failure, as put_back needs to know how
// far the write got.
bool DiskMemoryImageFile::write_span(const uint8_t* bytes, const Span& span, size_t& done) {
    done = 0;
    while (done < span.length) {
        const long put = write_at(bytes + span.start + done, span.length - done, span.start + done);
        if (put <= 0) {
            if (put == 0) {
                // A write of zero bytes sets no errno, and the callers build their message from
                // it.
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// With spans {10, 4} and {20, 8}, failed 1 and failed_done 3, this rewrites bytes 10 to 13 and 20
// to 22. When only the flush failed, failed equals the number of spans, so all of them are
// rewritten.
bool DiskMemoryImageFile::put_back(const std::vector<Span>& spans, size_t failed,
                                   size_t failed_done) {
    if (failed == 0 && failed_done == 0) {
        return true;  // nothing reached the file
    }
    size_t done = 0;
    for (size_t i = 0; i < failed && i < spans.size(); ++i) {
        if (!write_span(loaded_.data(), spans[i], done)) {
            return false;
        }
    }
    if (failed < spans.size() && failed_done > 0 &&
        !write_span(loaded_.data(), {spans[failed].start, failed_done}, done)) {
        return false;
    }
    return flush();
}

long DiskMemoryImageFile::write_at(const uint8_t* buffer, size_t length, uint64_t offset) {
    return descriptor_io::write_some_at(fd_, buffer, length, offset);
}

bool DiskMemoryImageFile::flush() {
    return descriptor_io::flush_to_disk(fd_);
}

bool DiskMemoryImageFile::store(const std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string what = "cannot write memory file " + quoted(path_) + " back";
    // One write back at a time, and none over another run's.
    if (!descriptor_io::lock(fd_)) {
        problem = because(what);
        return false;
    }
    if (!unchanged_since_load(problem)) {
        return false;
    }
    // Has to come before changed_spans, which indexes loaded_ by positions in bytes.
    if (bytes.size() != loaded_.size()) {
        problem = what + ": the new image holds " + std::to_string(bytes.size()) + " bytes, not " +
                  std::to_string(loaded_.size());
        return false;
    }
    // Only the bytes that differ from those read are written, in place, under the lock and the
    // identity the checks above rely on: a sparse image on a full disk takes its resident update
    // in the blocks it already has. A write that fails part-way is undone from the bytes read,
    // over just the bytes it wrote, which the file has room for by then.
    const std::shared_ptr<void> signal_block = descriptor_io::block_signals();
    const std::vector<Span> spans = changed_spans(bytes);
    size_t failed = 0;  // the span that failed, spans.size() when only the flush did
    size_t failed_done = 0;
    bool written = true;
    for (; failed < spans.size(); ++failed) {
        if (!write_span(bytes.data(), spans[failed], failed_done)) {
            written = false;
            break;
        }
    }
    // The flush runs only when every span was written. If it fails, failed is already
    // spans.size(), which tells put_back to restore them all.
    if (!written || !flush()) {
        // The message is made before put_back, whose own calls may replace errno; the strerror
        // below then reports the second failure.
        problem = because(what);
        if (put_back(spans, failed, failed_done)) {
            problem += "; it holds its old bytes again, so the resident copy there is unchanged";
        } else {
            problem += "; its old bytes could not be put back either (" +
                       std::string(std::strerror(errno)) + "), so it is partly written";
        }
        return false;
    }
    const int fd = fd_;
    // Cleared before the close, so the destructor cannot close the same descriptor number again,
    // even when this close fails.
    fd_ = -1;
    if (descriptor_io::close(fd) != 0) {
        problem = because(what);
        return false;
    }
    return true;
}

std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path) {
    return std::make_unique<DiskMemoryImageFile>(std::move(path));
}

}  // namespace kormix
