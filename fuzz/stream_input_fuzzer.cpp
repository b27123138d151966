// Lines and keys from a byte stream, against a plain model of the input rules: a line ends at
// "\n"; a "\r" right before it is dropped; a NUL ends the text; only what fits the buffer is kept;
// a last line without "\n" is a line; the end of input is an empty line, every time. The stream
// arrives in chunks of changing size, so every rule is also met across a chunk boundary.
//
// Input: byte 0 picks the buffer capacity (1 to 128); byte 1 seeds the chunk sizes and the places
// where a key press is taken instead of a line; the rest is the stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_input.h"

namespace {

void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Hands the stream out in chunks of changing size, and notes a read after it reported the end.
class ChunkedSource : public kormix::ByteSource {
public:
    ChunkedSource(const uint8_t* data, size_t size, Random& random)
        : data_(data), size_(size), random_(random) {}

    size_t read(uint8_t* buffer, size_t capacity) override {
        require(!ended_, "no read after the end of input was seen");
        const size_t wanted = random_.next() % 4 == 0 ? capacity : 1 + random_.next() % 97;
        const size_t count = std::min({wanted, capacity, size_ - position_});
        std::memcpy(buffer, data_ + position_, count);
        position_ += count;
        ended_ = count == 0;
        return count;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool ended_ = false;
    Random& random_;
};

// The rules, written as plainly as possible.
struct Model {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    std::string read_line(size_t capacity) {
        if (position == size) {
            return "";
        }
        const void* found = std::memchr(data + position, '\n', size - position);
        const size_t end = found ? static_cast<const uint8_t*>(found) - data : size;
        std::string line(reinterpret_cast<const char*>(data + position), end - position);
        if (found && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        position = found ? end + 1 : end;
        line = line.substr(0, line.find('\0'));
        return line.substr(0, capacity - 1);
    }
    void wait_key() {
        if (position < size) {
            ++position;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t capacity = 1 + data[0] % 128;
    Random random{0x9E3779B9u ^ (static_cast<uint32_t>(data[1]) * 0x01000193u)};
    Model model{data + 2, size - 2};
    ChunkedSource source(data + 2, size - 2, random);
    kormix::StreamInput input(source);

    constexpr size_t guard = 16;
    std::vector<char> buffer(capacity + guard);
    int reads_at_end = 0;
    while (reads_at_end < 3) {
        if (model.position == model.size) {
            ++reads_at_end;
        }
        if (random.next() % 8 == 0) {
            input.wait_key();
            model.wait_key();
            continue;
        }
        std::fill(buffer.begin(), buffer.end(), '\x5A');
        input.read_line(buffer.data(), capacity);
        const std::string expected = model.read_line(capacity);
        require(std::memchr(buffer.data(), '\0', capacity) != nullptr, "the line is terminated");
        require(std::string(buffer.data()) == expected, "the line follows the input rules");
        for (size_t i = capacity; i < buffer.size(); ++i) {
            require(buffer[i] == '\x5A', "nothing is stored past the caller's buffer");
        }
    }
    return 0;
}
