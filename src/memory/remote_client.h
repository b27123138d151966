#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory/byte_stream.h"

namespace kormix {

// The client's side of the remote serial protocol of debugger stubs, over one connected stream:
// the packets ($data#checksum) and their acknowledgements, and the few requests a live PC's
// memory needs. Every reply is waited for at most `timeout_ms`; a time-out, a stream that closes
// or fails, bytes that are not of the protocol, an error reply and a stub whose PC has ended all
// throw MemoryFailure, its reason naming the stub by its address.
class RemoteClient {
public:
    // The most a stub reads in one request ('m'), and so the most asked of it.
    static constexpr size_t largest_read = 0x800;

    RemoteClient(ByteStream& stream, std::string peer, int timeout_ms);

    // Sends `command` and returns the reply. A stop reply that comes unasked (a stub sends one
    // when a client connects, since that stops the PC) is acknowledged and passed over, unless
    // `stop_reply` says the reply is one.
    std::string request(const std::string& command, bool stop_reply = false);

    // The first requests of a connection: the stub's features (its packet size, whether it
    // gives its target description), then its stop reply, which says that the PC is stopped.
    void start();
    bool gives_target_description() const { return target_description_; }
    // Whether the stub told of a stop before it answered the first request: it stopped a PC
    // that was running when the client came. A PC already stopped (paused from the emulator's
    // monitor, or left so by a debugger) changes no state, and no stop comes.
    bool stopped_on_arrival() const { return stopped_on_arrival_; }

    std::vector<uint8_t> read_memory(uint32_t address, size_t length);
    void write_memory(uint32_t address, const std::vector<uint8_t>& bytes);
    // Register `number` of the stub's target description, in the target's byte order.
    std::vector<uint8_t> read_register(unsigned number);
    // An annex of the target description ("target.xml" and what it includes), whole.
    std::string read_description_file(const std::string& annex);
    // Lets the PC run on and leaves it: 'D', acknowledged by "OK".
    void detach();

    // Whether the stream broke: nothing more, not even a detach, is sent over it.
    bool failed() const { return failed_; }
    const std::string& peer() const { return peer_; }

private:
    enum class Event { ack, nak, packet };
    using Clock = std::chrono::steady_clock;

    // Throws MemoryFailure; `broken` for a stream that cannot be trusted from here on (a
    // time-out, a close, bytes of no packet), not for a plain reply that refuses.
    [[noreturn]] void fail(const std::string& what, bool broken = true);
    void send(const std::string& frame, Clock::time_point deadline);
    Event next_event(Clock::time_point deadline, std::string& packet);
    void fill(Clock::time_point deadline);
    // The largest payload of a memory write that fits the stub's packets.
    size_t largest_write() const;

    ByteStream& stream_;
    std::string peer_;
    int timeout_ms_;
    std::string in_;
    size_t packet_size_ = 0;  // 0 until the stub says
    bool target_description_ = false;
    bool answered_ = false;  // a reply to a request has come
    bool stopped_on_arrival_ = false;
    bool failed_ = false;
};

// `bytes` as two lower-case hexadecimal digits each; and back, false for text that is not that.
std::string hex_text(const std::vector<uint8_t>& bytes);
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes);

}  // namespace kormix
