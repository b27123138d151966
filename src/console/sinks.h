#pragma once

#include <string>
#include <vector>

#include "console/screen.h"

namespace kormix {

class StringSink : public TextSink {
public:
    void write(const char* data, size_t length) override { text_.append(data, length); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// What each platform defines for FdSink, beside its other system calls:
// Writes the whole of `data` to `fd`, a short write followed by the rest (and a non-blocking
// descriptor waited for); 0, or the error number of the write that failed (EIO for one that put
// nothing).
int write_to_descriptor(int fd, const char* data, size_t length);
// Closes `fd` (where the host keeps its streams open, does nothing); 0, or the error number of a
// close that failed.
int close_descriptor(int fd);

// Buffered writes to a file descriptor; one system call per flush, not per character. Output
// that cannot be written is dropped, so that the dialogue and the save go on, but the first
// failure is remembered.
class FdSink : public TextSink {
public:
    explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(capacity); }
    ~FdSink() override { flush(); }
    void write(const char* data, size_t length) override;
    void flush() override;
    // Flushes and closes the descriptor, so that an error only the close reports is seen too.
    int finish() override;
    // The error number of the first write (or close) that failed; 0 while none has.
    int error() const { return error_; }
    // How much output waits for a flush; a write that would overfill it sends what it holds.
    static constexpr size_t capacity = 16384;

private:
    void note_error(int number) {
        if (error_ == 0) {
            error_ = number;
        }
    }

    const int fd_;
    bool open_ = true;  // until finish closes the descriptor
    int error_ = 0;
    std::vector<char> buffer_;
};

// Writes every line break as a carriage return and line feed, as text on Windows has it.
class CrLfSink : public TextSink {
public:
    explicit CrLfSink(TextSink& inner) : inner_(inner) {}
    void write(const char* data, size_t length) override;
    void flush() override { inner_.flush(); }
    int finish() override { return inner_.finish(); }

private:
    TextSink& inner_;
};

}  // namespace kormix
