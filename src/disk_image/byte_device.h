#pragma once

#include <cstddef>
#include <cstdint>

#include "image/driver_files.h"

namespace kormix {

// The bytes of a disk as the disk image's code reads and writes them: a raw image file, the disk
// inside a container's file, or a disk that a library serves. A read or write is whole or fails.
class ByteDevice {
public:
    virtual ~ByteDevice() = default;
    // How many bytes the disk holds; nothing past them is read or written.
    virtual uint64_t size() const = 0;
    virtual bool read_at(uint64_t offset, uint8_t* buffer, size_t length) = 0;
    virtual bool write_at(uint64_t offset, const uint8_t* buffer, size_t length) = 0;
    // Makes what was written durable.
    virtual bool flush() = 0;

    // The system's error number for the last operation that failed.
    int error() const { return error_; }

protected:
    // Whether [offset, offset + length) lies on the disk; sets the error when it does not.
    bool within(uint64_t offset, size_t length);
    int error_ = 0;
};

// The first `size` bytes of an open file: the whole of a raw image, or a fixed VHD's disk with
// its footer past the end, out of reach.
class FileByteDevice : public ByteDevice {
public:
    FileByteDevice(DriverFile& file, uint64_t size) : file_(file), size_(size) {}

    uint64_t size() const override { return size_; }
    bool read_at(uint64_t offset, uint8_t* buffer, size_t length) override;
    bool write_at(uint64_t offset, const uint8_t* buffer, size_t length) override;
    bool flush() override;

private:
    DriverFile& file_;
    uint64_t size_;
};

// A disk seen as a file from its first byte, for the journal, which reads and writes its places
// through a DriverFile.
class DeviceAsFile : public DriverFile {
public:
    explicit DeviceAsFile(ByteDevice& device) : device_(device) {}

    long read(uint8_t* buffer, size_t length) override;
    long write(const uint8_t* buffer, size_t length) override;
    bool sync() override;
    bool close() override { return true; }
    bool seek(uint64_t offset) override {
        position_ = offset;
        return true;
    }
    bool identify(FileIdentity& identity) override;
    bool lock() override { return true; }

private:
    ByteDevice& device_;
    uint64_t position_ = 0;
};

}  // namespace kormix
