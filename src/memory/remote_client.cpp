/*
 * Speaks the remote serial protocol to a debugger stub, one request and its reply at a time.
 * request() frames a command and sends it, then takes events from next_event(), which cuts
 * acknowledgements and packets out of in_ while fill() adds what arrives. start() has to come
 * first: it learns the packet size and whether the stub has a target description, and the packet
 * size sets how much later writes and description reads carry. Errors leave through fail() as
 * MemoryFailure, and failed_ remembers a stream that can no longer be relied on.
 */
#include "memory/remote_client.h"

#include <algorithm>
#include <cstdio>

#include "memory/real_mode_memory.h"

namespace kormix {

namespace {

// No reply of the few requests made here comes near this; a peer that sends more is no stub.
constexpr size_t largest_packet = 0x20000;
// A packet refused for its checksum is sent again this many times before the stub is given up.
constexpr int resends = 3;
// The whole target description, includes and all, is a few kilobytes.
constexpr size_t largest_description = 0x40000;

// Takes both letter cases; -1 marks any other character, and callers test for it before combining
// digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Without "0x", as the protocol writes its numbers; messages add the prefix themselves.
std::string hex_number(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lx", value);
    return text;
}

// '$', '#', '}' and '*' mean framing inside a packet, so in data each is '}' and itself XOR 0x20.
std::string framed(const std::string& payload) {
    std::string frame = "$";
    unsigned sum = 0;
    for (const char c : payload) {
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            frame += '}';
            // The checksum covers the bytes as sent, so an escape counts as '}' plus the changed
            // byte, not as the original character.
            sum += '}';
            frame += static_cast<char>(c ^ 0x20);
            sum += static_cast<uint8_t>(c ^ 0x20);
        } else {
            frame += c;
            sum += static_cast<uint8_t>(c);
        }
    }
    char tail[4];
    // The sum is cut to its low byte and written as two digits: "D" is 0x44 and becomes "$D#44".
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    return frame + tail;
}

// A packet's data as sent: escapes undone, and runs ("0*%" is eight zeros: '*' and a count
// plus 29) written out.
bool unpacked(const std::string& data, std::string& out) {
    out.clear();
    for (size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '}') {
            // An escape or a run mark with nothing after it makes the packet unreadable.
            if (++i == data.size()) {
                return false;
            }
            out += static_cast<char>(data[i] ^ 0x20);
        } else if (c == '*') {
            // A run also needs a character before it to repeat.
            if (++i == data.size() || out.empty()) {
                return false;
            }
            const int count = static_cast<uint8_t>(data[i]) - 29;
            if (count < 0) {
                return false;
            }
            // The repeated character is already in `out` once, so the count is what is added: "0*
            // " has 32 - 29 = 3 and gives "0000".
            out.append(static_cast<size_t>(count), out.back());
        } else {
            out += c;
        }
    }
    return true;
}

// The length is tested first, so a short reply is never indexed past its end.
bool two_hex_digits(const std::string& reply, size_t at) {
    return reply.size() >= at + 2 && hex_digit(reply[at]) >= 0 && hex_digit(reply[at + 1]) >= 0;
}

// "S05", "T02thread:01;": the PC stopped, and why.
bool is_stop_reply(const std::string& reply) {
    return (reply.size() == 3 && reply[0] == 'S' && two_hex_digits(reply, 1)) ||
           (reply.size() >= 3 && reply[0] == 'T' && two_hex_digits(reply, 1) &&
            (reply.size() == 3 || reply.find(':') != std::string::npos));
}

// "W00", "X09;process:1": the PC's program ended, or the emulator with it.
bool is_exit_reply(const std::string& reply) {
    return reply.size() >= 3 && (reply[0] == 'W' || reply[0] == 'X') && two_hex_digits(reply, 1) &&
           (reply.size() == 3 || reply[3] == ';');
}

// 'E' is a hex digit too, but an error is three characters long and hex data has an even length,
// so the two cannot be confused.
bool is_error_reply(const std::string& reply) {
    return reply.size() == 3 && reply[0] == 'E' && two_hex_digits(reply, 1);
}

// A few of a peer's bytes as they can be shown in a message.
std::string shown(const std::string& bytes) {
    std::string text;
    for (const char c : bytes.substr(0, 24)) {
        text += c >= 0x20 && c < 0x7F ? c : '.';
    }
    return text;
}

// Whole seconds are written as such: 3000 gives "3 seconds", 1500 gives "1500 ms".
std::string duration_text(int ms) {
    if (ms % 1000 != 0) {
        return std::to_string(ms) + " ms";
    }
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

std::string reply_text(const std::string& reply) {
    return reply.empty() ? "an empty reply (not supported)" : "'" + shown(reply) + "'";
}

}  // namespace

std::string hex_text(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// Empty text succeeds with no bytes, so callers that need data test for that themselves. On false,
// `bytes` may hold the part read before the bad digit.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]);
        const int low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

RemoteClient::RemoteClient(ByteStream& stream, std::string peer, int timeout_ms)
    : stream_(stream), peer_(std::move(peer)), timeout_ms_(timeout_ms) {}

// Once set, failed_ stays set. Callers pass false when the stub gave a whole, readable reply that
// was merely unwelcome: the connection is still in step, and LivePcMemory can use it to put bytes
// back or detach.
void RemoteClient::fail(const std::string& what, bool broken) {
    failed_ = failed_ || broken;
    throw MemoryFailure{"the stub at " + peer_ + " " + what};
}

void RemoteClient::send(const std::string& frame, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    std::string problem;
    // A deadline already passed still leaves the write 1 ms, never zero or a negative time.
    if (!stream_.write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(),
                       static_cast<int>(std::max<long long>(left.count(), 1)), problem)) {
        fail("could not be written to (" + problem + ")");
    }
}

// Returns only when bytes were added to in_, and throws otherwise, so next_event() can look at
// in_[0] afterwards.
void RemoteClient::fill(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    uint8_t buffer[4096];
    size_t count = 0;
    std::string problem;
    switch (stream_.read(buffer, sizeof buffer,
                         static_cast<int>(std::max<long long>(left.count(), 0)), count, problem)) {
        case ByteStream::Got::bytes:
            in_.append(reinterpret_cast<const char*>(buffer), count);
            return;
        case ByteStream::Got::timed_out:
            // Names the whole timeout, not what was left of it, since the deadline runs from the
            // start of the request.
            fail("gave no reply within " + duration_text(timeout_ms_) +
                 " (is another debugger attached to it?)");
        case ByteStream::Got::closed:
            fail("closed the connection");
        case ByteStream::Got::failed:
            break;
    }
    fail("could not be read from (" + problem + ")");
}

// Takes one event off the front of in_ and leaves the rest there for the next call, as one read
// may bring an acknowledgement and a packet together, or just part of a packet.
RemoteClient::Event RemoteClient::next_event(Clock::time_point deadline, std::string& packet) {
    int bad_checksums = 0;
    for (;;) {
        if (in_.empty()) {
            fill(deadline);
        }
        if (in_[0] == '+' || in_[0] == '-') {
            const char c = in_[0];
            in_.erase(0, 1);
            return c == '+' ? Event::ack : Event::nak;
        }
        if (in_[0] != '$') {
            fail("answered with bytes that are not of the remote protocol ('" + shown(in_) +
                 "'): is it a debugger stub?");
        }
        // A '#' in the data is sent escaped, so the first one ends the packet.
        const size_t hash = in_.find('#');
        // Two checksum digits must follow: "$OK#9a" has its '#' at 3 and is complete at 6 bytes.
        if (hash == std::string::npos || in_.size() < hash + 3) {
            // Keeps in_ from growing without end when no '#' comes.
            if (in_.size() > largest_packet) {
                fail("sent a packet longer than any reply it could mean");
            }
            fill(deadline);
            continue;
        }
        const std::string data = in_.substr(1, hash - 1);
        const int high = hex_digit(in_[hash + 1]);
        const int low = hex_digit(in_[hash + 2]);
        // Removed before the checksum is judged, so that after a mismatch the packet sent again is
        // next in line.
        in_.erase(0, hash + 3);
        unsigned sum = 0;
        for (const char c : data) {
            sum += static_cast<uint8_t>(c);
        }
        if (high < 0 || low < 0 || static_cast<unsigned>(high << 4 | low) != (sum & 0xFF)) {
            // Asked again; a stub that keeps sending damaged packets is given up.
            if (++bad_checksums > resends) {
                fail("kept sending packets whose checksums do not match");
            }
            send("-", deadline);
            continue;
        }
        // Acknowledged before unpacking: the bytes came as they were sent, so asking again would
        // bring the same ones.
        send("+", deadline);
        if (!unpacked(data, packet)) {
            fail("sent a packet that cannot be read ('" + shown(data) + "')");
        }
        return Event::packet;
    }
}

// One deadline covers the sending, the resends and the reply, so a stub that keeps refusing or
// chattering cannot stretch the wait. With `stop_reply`, a stop packet is the answer itself;
// otherwise it is news to be skipped.
std::string RemoteClient::request(const std::string& command, bool stop_reply) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    const std::string frame = framed(command);
    send(frame, deadline);
    int naks = 0;
    for (;;) {
        std::string packet;
        switch (next_event(deadline, packet)) {
            // An acknowledgement is not waited for as a step of its own: the reply is accepted
            // with or without one.
            case Event::ack:
                continue;
            case Event::nak:
                // With three resends allowed, the fourth refusal gives up.
                if (++naks > resends) {
                    fail("kept refusing the request '" + shown(command) + "'");
                }
                send(frame, deadline);
                continue;
            case Event::packet:
                break;
        }
        if (is_exit_reply(packet)) {
            fail("says that the PC has ended (" + shown(packet) + ")", false);
        }
        // A stop packet before the first answer means that this connection stopped the PC, and
        // close_session() then detaches. Without one the PC is taken to have been stopped already
        // and is left so. Once answered_ is set, such packets no longer change this.
        if (is_stop_reply(packet) && !stop_reply) {
            // The PC stopped as we came, or stopped again: it is stopped.
            stopped_on_arrival_ = stopped_on_arrival_ || !answered_;
            continue;
        }
        if (stop_reply && !is_stop_reply(packet)) {
            fail("answered " + reply_text(packet) + " where it says why the PC is stopped", false);
        }
        answered_ = true;
        return packet;
    }
}

// The reply is a list parted by semicolons: "PacketSize=1000;qXfer:features:read+" sets
// packet_size_ to 0x1000, 4096 bytes, and target_description_ to true. Features not known here are
// passed over.
void RemoteClient::start() {
    const std::string features = request("qSupported");
    size_t at = 0;
    while (at <= features.size()) {
        // Without a further ';' the feature runs to the end, and `at` then passes the size and
        // ends the loop.
        const size_t end = std::min(features.find(';', at), features.size());
        const std::string feature = features.substr(at, end - at);
        if (feature.rfind("PacketSize=", 0) == 0) {
            const std::string value = feature.substr(11);
            unsigned long size = 0;
            // Six hex digits at most, so the value cannot overflow; a longer or malformed one is
            // ignored and packet_size_ keeps what it had.
            bool valid = !value.empty() && value.size() <= 6;
            for (const char c : value) {
                valid = valid && hex_digit(c) >= 0;
                size = size * 16 + static_cast<unsigned long>(std::max(hex_digit(c), 0));
            }
            if (valid) {
                packet_size_ = size;
            }
        } else if (feature == "qXfer:features:read+") {
            target_description_ = true;
        }
        at = end + 1;
    }
    // Makes sure the PC is stopped before its registers or memory are read: any reply but a stop
    // reply throws.
    request("?", true);
}

size_t RemoteClient::largest_write() const {
    // "M" address "," length ":" and two digits a byte; a stub that gives no size takes the
    // protocol's smallest, 400 bytes of packet.
    const size_t packet = packet_size_ != 0 ? packet_size_ : 400;
    // 32 bytes are set aside for the command around the data, and each byte takes two digits: a
    // packet of 400 leaves (400 - 32) / 2 = 184 bytes. The test against 32 keeps the unsigned
    // subtraction from wrapping.
    return std::clamp<size_t>((packet > 32 ? packet - 32 : 0) / 2, 16, largest_read);
}

// Gives exactly `length` bytes or throws.
std::vector<uint8_t> RemoteClient::read_memory(uint32_t address, size_t length) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        const uint32_t at = address + static_cast<uint32_t>(bytes.size());
        const size_t asked = std::min(largest_read, length - bytes.size());
        const std::string reply = request("m" + hex_number(at) + "," + hex_number(asked));
        std::vector<uint8_t> got;
        // An empty answer has to fail, or the loop would ask for the same bytes forever; one
        // longer than asked would give the caller more than `length`.
        if (is_error_reply(reply) || !parse_hex_bytes(reply, got) || got.empty() ||
            got.size() > asked) {
            fail("answered " + reply_text(reply) + " to a read of " + std::to_string(asked) +
                     " bytes at 0x" + hex_number(at),
                 false);
        }
        // A stub may give fewer bytes than asked; the rest is asked for again.
        bytes.insert(bytes.end(), got.begin(), got.end());
    }
    return bytes;
}

// Not all or nothing: pieces already answered "OK" stay in memory when a later one is refused, and
// the caller has to put them back. With a most of 184, 400 bytes at 0x1000 go as 184 at 0x1000,
// 184 at 0x10b8 and 32 at 0x1170.
void RemoteClient::write_memory(uint32_t address, const std::vector<uint8_t>& bytes) {
    const size_t most = largest_write();
    for (size_t done = 0; done < bytes.size();) {
        const size_t length = std::min(most, bytes.size() - done);
        const uint32_t at = address + static_cast<uint32_t>(done);
        const std::vector<uint8_t> part(bytes.begin() + static_cast<long>(done),
                                        bytes.begin() + static_cast<long>(done + length));
        const std::string reply =
            request("M" + hex_number(at) + "," + hex_number(length) + ":" + hex_text(part));
        if (reply != "OK") {
            fail("answered " + reply_text(reply) + " to a write of " + std::to_string(length) +
                     " bytes at 0x" + hex_number(at),
                 false);
        }
        done += length;
    }
}

std::vector<uint8_t> RemoteClient::read_register(unsigned number) {
    // The number goes out in hex, so register 41 is asked for as "p29". The bytes are returned in
    // the order the stub sends them, and register_value() puts them together.
    const std::string reply = request("p" + hex_number(number));
    std::vector<uint8_t> bytes;
    if (is_error_reply(reply) || !parse_hex_bytes(reply, bytes) || bytes.empty()) {
        fail("answered " + reply_text(reply) + " to a read of register " + std::to_string(number),
             false);
    }
    return bytes;
}

std::string RemoteClient::read_description_file(const std::string& annex) {
    std::string text;
    // Leaves 16 bytes of the packet for what surrounds the text: a size of 4096 asks for 4080 at a
    // time. An unknown or tiny size falls back to 256.
    const size_t piece = packet_size_ > 16 ? std::min<size_t>(packet_size_ - 16, 0xFFB) : 0x100;
    for (;;) {
        // The offset is the length of the text so far, after unpacking, so each request goes on
        // where the last reply ended.
        const std::string reply = request("qXfer:features:read:" + annex + ":" +
                                          hex_number(text.size()) + "," + hex_number(piece));
        if (reply.empty() || (reply[0] != 'm' && reply[0] != 'l')) {
            fail(
                "answered " + reply_text(reply) + " when asked for its target description " + annex,
                false);
        }
        text += reply.substr(1);
        // 'l' marks the last piece and 'm' says that more follows.
        if (reply[0] == 'l') {
            return text;
        }
        // An 'm' without text would repeat the same request forever.
        if (reply.size() == 1 || text.size() > largest_description) {
            fail("sent a target description " + annex + " that does not end");
        }
    }
}

// The "OK" is the one sign that the PC was let go; without it this throws, and close_session()
// reports the PC as perhaps still stopped.
void RemoteClient::detach() {
    const std::string reply = request("D");
    if (reply != "OK") {
        fail("answered " + reply_text(reply) + " when told to let the PC run on", false);
    }
}

}  // namespace kormix
