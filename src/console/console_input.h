#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kormix {

// Where answers and key presses come from.
class ConsoleInput {
public:
    virtual ~ConsoleInput() = default;

    // Stores one line, without its line break, NUL-terminated, in at most `capacity` bytes.
    // Longer lines keep what fits and drop the rest; a NUL byte ends the text; at the end of
    // input the line is empty, every time.
    virtual void read_line(char* buffer, size_t capacity) = 0;
    // Consumes one key press; returns at once when input has ended.
    virtual void wait_key() = 0;
    // Names the question whose answer the next read_line takes ("" for one without a name), for
    // inputs that answer by question rather than in order; a keyboard or a stream ignores it.
    virtual void next_question(const char* /*key*/) {}
    // Tells that the dialogue went past the question `key` without asking it, and why (a few
    // words: "a resident copy is active"), so that an input answering by name can say why an
    // answer was not taken. A key ending in '.' stands for every question of that section.
    virtual void question_passed_over(const char* /*key*/, const char* /*reason*/) {}

    // Runs before the input would block, so a prompt is on the screen when the operator is asked.
    void set_before_wait(std::function<void()> hook) { before_wait_ = std::move(hook); }

protected:
    void before_wait() {
        if (before_wait_) {
            before_wait_();
        }
    }

private:
    std::function<void()> before_wait_;
};

// Input that failed rather than ended (a read error, a terminal that went away): thrown by a
// byte source, it ends the run before anything is written. The reason is the system's.
struct InputFailure {
    std::string reason;
    int error = 0;  // the system's error number, where the reason is one
};

// Raw bytes of input: standard input in the program, a string in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes; 0 means the end of input. Throws InputFailure when the input
    // cannot be read.
    virtual size_t read(uint8_t* buffer, size_t capacity) = 0;
};

class StringByteSource : public ByteSource {
public:
    explicit StringByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t read(uint8_t* buffer, size_t capacity) override;

private:
    std::string bytes_;
    size_t position_ = 0;
};

// A descriptor; one that is not ready (non-blocking, nothing there yet) is waited for.
class FdByteSource : public ByteSource {
public:
    explicit FdByteSource(int fd) : fd_(fd) {}
    size_t read(uint8_t* buffer, size_t capacity) override;
    int fd() const { return fd_; }

private:
    int fd_;
    std::optional<bool> terminal_;  // whether fd_ is a terminal, learnt at the first read
};

// Lines and keys over a byte stream: the rules for piped input, and for tests.
// Memory stays small however long a line is: only what fits the caller's buffer is kept.
class StreamInput : public ConsoleInput {
public:
    explicit StreamInput(ByteSource& source) : source_(source) {}

    void read_line(char* buffer, size_t capacity) override;
    // Without a terminal a key press is one byte of the same stream the lines come from.
    void wait_key() override;

protected:
    // Next byte; none at the end of input (which then stays ended).
    std::optional<uint8_t> next_byte();

    // For inputs that take more than one byte at a time (a key press on a terminal).
    // The bytes read from the source and not yet used.
    const uint8_t* unread() const { return buffer_ + position_; }
    size_t unread_count() const { return length_ - position_; }
    void skip(size_t count);
    // Adds one read of the source to the unread bytes; false when it gave nothing. Such a read
    // does not end the input here, since a terminal read can simply time out.
    bool read_more();
    bool ended() const { return ended_; }
    void mark_ended() { ended_ = true; }

private:
    ByteSource& source_;
    uint8_t buffer_[64 * 1024];
    size_t position_ = 0;
    size_t length_ = 0;
    bool ended_ = false;
};

}  // namespace kormix
