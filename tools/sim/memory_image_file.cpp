#include "memory_image_file.h"

#include <cerrno>
#include <cstring>

#include "image/span_journal.h"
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

// The runs in which `now` differs from `loaded`, in order, as the write back's journal.
Journal changed_spans(const std::vector<uint8_t>& loaded, const std::vector<uint8_t>& now,
                      const DriverFiles& files) {
    Journal journal;
    journal.writer = files.process_id();
    journal.writer_locked = files.locks();
    size_t at = 0;
    while (at < now.size()) {
        if (now[at] == loaded[at]) {
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < now.size() && now[at] != loaded[at]) {
            ++at;
        }
        const auto from = static_cast<std::ptrdiff_t>(start);
        const auto to = static_cast<std::ptrdiff_t>(at);
        journal.spans.push_back({start,
                                 {loaded.begin() + from, loaded.begin() + to},
                                 {now.begin() + from, now.begin() + to}});
    }
    return journal;
}

}  // namespace

// The image's descriptor as the journal writes a target: reads and writes at a position, the
// writes and the flush through write_at and flush, which a test may make fail.
class DiskMemoryImageFile::Target : public DriverFile {
public:
    explicit Target(DiskMemoryImageFile& image) : image_(image) {}

    long read(uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const long got =
                descriptor_io::read_some_at(image_.fd_, buffer + done, length - done, position_);
            if (got < 0) {
                error_ = errno;
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
            position_ += static_cast<uint64_t>(got);
        }
        return static_cast<long>(done);
    }
    long write(const uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const long put = image_.write_at(buffer + done, length - done, position_);
            if (put <= 0) {
                error_ = put == 0 ? EIO : errno;
                return done > 0 ? static_cast<long>(done) : -1;
            }
            done += static_cast<size_t>(put);
            position_ += static_cast<uint64_t>(put);
        }
        return static_cast<long>(done);
    }
    bool sync() override {
        if (!image_.flush()) {
            error_ = errno;
            return false;
        }
        return true;
    }
    bool close() override { return true; }  // the image's own descriptor stays
    bool seek(uint64_t offset) override {
        position_ = offset;
        return true;
    }
    bool identify(FileIdentity& identity) override {
        return descriptor_io::identity(image_.fd_, identity);
    }
    bool lock() override { return descriptor_io::lock(image_.fd_); }

private:
    DiskMemoryImageFile& image_;
    uint64_t position_ = 0;
};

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
    if (size != FlatMemory::size) {
        problem = name + " holds " + std::to_string(size) + " bytes, not " +
                  std::to_string(FlatMemory::size);
        return false;
    }
    // A write back that ended in the middle is put right first, with the lock held for it alone,
    // so that another run's dialogue goes on meanwhile.
    if (!files_.look_at_exactly(journal_name(path_)).path.empty()) {
        if (!descriptor_io::lock(fd_)) {
            problem = because("cannot lock " + name);
            return false;
        }
        Target target(*this);
        const std::optional<std::string> stopped =
            finish_interrupted_spans(files_, path_, target, name, note_);
        descriptor_io::unlock(fd_);
        if (stopped) {
            problem = *stopped;
            return false;
        }
    }
    bytes.assign(FlatMemory::size, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        // At its place: a positioned call on some systems moves the position too.
        const long got =
            descriptor_io::read_some_at(fd_, bytes.data() + done, bytes.size() - done, done);
        if (got < 0) {
            problem = because("cannot read " + name);
            return false;
        }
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
    Target target(*this);
    int error = 0;
    switch (save_spans(files_, path_, target, changed_spans(loaded_, bytes, files_), error)) {
        case SpanSave::written:
            break;
        case SpanSave::not_begun:
            problem = what + ": its journal " + journal_name(path_) + ": " + std::strerror(error) +
                      "; it holds its old bytes, so the resident copy there is unchanged";
            return false;
        case SpanSave::restored:
            problem = what + ": " + std::strerror(error) +
                      "; it holds its old bytes again, so the resident copy there is unchanged";
            return false;
        case SpanSave::kept_for_next_run: {
            // Each reason taken whole before the next: strerror may give one buffer to both.
            const std::string failed = std::strerror(error);
            const std::string put_back = std::strerror(target.error());
            problem = what + ": " + failed + "; its old bytes could not be put back either (" +
                      put_back +
                      "), so it is partly written until the next run puts them back from its "
                      "journal " +
                      journal_name(path_);
            return false;
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (descriptor_io::close(fd) != 0) {
        problem = because(what);
        return false;
    }
    return true;
}

std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path, DriverFiles& files) {
    return std::make_unique<DiskMemoryImageFile>(std::move(path), files);
}

}  // namespace kormix
