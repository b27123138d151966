/*
 * Carries reads and writes between disks and files in both directions: FileByteDevice serves a
 * disk from an open file, and DeviceAsFile gives a disk a file's moving position. FileByteDevice
 * checks the range, seeks, then loops over short transfers until all bytes are done. Failures are
 * passed up as a stored error number.
 */
#include "disk_image/byte_device.h"

#include <algorithm>
#include <cerrno>

namespace kormix {

bool ByteDevice::within(uint64_t offset, size_t length) {
    // The offset is tested first so that the subtraction cannot wrap, and offset + length is never
    // formed, as it could overflow. With size 1000 and offset 900, length 200 exceeds the 100 left
    // and is refused.
    if (offset > size() || length > size() - offset) {
        error_ = EINVAL;
        return false;
    }
    return true;
}

bool FileByteDevice::read_at(uint64_t offset, uint8_t* buffer, size_t length) {
    if (!within(offset, length)) {
        return false;
    }
    if (!file_.seek(offset)) {
        error_ = file_.error();
        return false;
    }
    size_t done = 0;
    while (done < length) {
        const long got = file_.read(buffer + done, length - done);
        if (got <= 0) {
            // The file ended before the size it had when it was looked at: cut short meanwhile.
            error_ = got < 0 ? file_.error() : EIO;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool FileByteDevice::write_at(uint64_t offset, const uint8_t* buffer, size_t length) {
    if (!within(offset, length)) {
        return false;
    }
    if (!file_.seek(offset)) {
        error_ = file_.error();
        return false;
    }
    size_t done = 0;
    while (done < length) {
        const long put = file_.write(buffer + done, length - done);
        if (put <= 0) {
            // A write that puts nothing and leaves no error number is reported as a full disk.
            error_ = put < 0 || file_.error() != 0 ? file_.error() : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool FileByteDevice::flush() {
    if (!file_.sync()) {
        error_ = file_.error();
        return false;
    }
    return true;
}

long DeviceAsFile::read(uint8_t* buffer, size_t length) {
    // Reads are clipped as at a file's end: with size 1000 and position 990, asking for 64 gives
    // 10, then 0.
    const uint64_t left = position_ < device_.size() ? device_.size() - position_ : 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(length, left));
    if (count > 0 && !device_.read_at(position_, buffer, count)) {
        error_ = device_.error();
        return -1;
    }
    position_ += count;
    return static_cast<long>(count);
}

long DeviceAsFile::write(const uint8_t* buffer, size_t length) {
    // Unlike a read, a write is not clipped, and the position moves only after success.
    if (!device_.write_at(position_, buffer, length)) {
        error_ = device_.error();
        return -1;
    }
    position_ += length;
    return static_cast<long>(length);
}

bool DeviceAsFile::sync() {
    if (!device_.flush()) {
        error_ = device_.error();
        return false;
    }
    return true;
}

bool DeviceAsFile::identify(FileIdentity& identity) {
    identity = FileIdentity{};
    identity.length = device_.size();
    return true;
}

}  // namespace kormix
