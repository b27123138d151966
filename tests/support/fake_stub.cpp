/*
 * Plays the stub's side of GDB's remote serial protocol inside the test's own process. What the
 * client writes goes through Stream to take, which checks and acknowledges each packet, asks
 * answer for a reply and queues it in out_; the client's reads then drain that queue. All this
 * happens within the write call, so no thread or waiting is involved. FakePc sits on top: its
 * connector makes a new FakeStub for each accepted connection and answers from one memory and one
 * set of registers, which last across sessions.
 */
#include "support/fake_stub.h"

#include <algorithm>
#include <cstdio>

#include "memory/remote_client.h"

namespace kormix::testing {

// The checksum is the sum of the data's bytes modulo 256 in two lowercase hex digits: "OK" is 4F +
// 4B = 9A, framed as "$OK#9a", or "#9b" when a bad one is asked for. Nothing is escaped here.
std::string packet_frame(const std::string& data, bool bad_checksum) {
    unsigned sum = 0;
    for (const char c : data) {
        sum += static_cast<uint8_t>(c);
    }
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", (sum + (bad_checksum ? 1 : 0)) & 0xFF);
    return "$" + data + tail;
}

// The client's end of the connection. It refers to the stub, even in its destructor, so the stub
// must outlive it.
class FakeStub::Stream : public ByteStream {
public:
    explicit Stream(FakeStub& stub) : stub_(stub) {}
    ~Stream() override { stub_.closed_by_client = true; }

    Got read(uint8_t* buffer, size_t capacity, int, size_t& count, std::string&) override {
        // An empty queue is reported as a time-out at once. The queue is looked at before closed_,
        // so bytes sent ahead of a close still arrive.
        if (stub_.out_.empty()) {
            return stub_.closed_ ? Got::closed : Got::timed_out;
        }
        count = std::min({capacity, stub_.piece, stub_.out_.size()});
        for (size_t i = 0; i < count; ++i) {
            buffer[i] = static_cast<uint8_t>(stub_.out_.front());
            stub_.out_.pop_front();
        }
        return Got::bytes;
    }

    bool write(const uint8_t* bytes, size_t length, int, std::string& problem) override {
        // As a socket whose other end has gone: what is written is lost, and reads find the end.
        if (stub_.closed_) {
            return true;
        }
        static_cast<void>(problem);
        stub_.take(std::string(reinterpret_cast<const char*>(bytes), length));
        return true;
    }

private:
    FakeStub& stub_;
};

std::unique_ptr<ByteStream> FakeStub::connect() {
    if (!unasked.empty()) {
        send_packet(unasked);
    }
    return std::make_unique<Stream>(*this);
}

void FakeStub::send_packet(const std::string& data, bool bad_checksum) {
    // The good frame is kept even when a damaged one goes out, so the client's '-' brings the
    // right packet. Such a repeat does not count in packets_sent.
    last_packet_ = packet_frame(data);
    const std::string frame = bad_checksum ? packet_frame(data, true) : last_packet_;
    out_.insert(out_.end(), frame.begin(), frame.end());
    ++packets_sent;
}

void FakeStub::take(const std::string& bytes) {
    in_ += bytes;
    for (;;) {
        if (in_.empty()) {
            return;
        }
        // Acknowledgements are single bytes between packets. Whole packets are cut off the front
        // below, so a '+' inside a packet's data is not taken for one.
        if (in_[0] == '+' || in_[0] == '-') {
            if (in_[0] == '+') {
                ++acks;
            } else {
                ++naks;
                out_.insert(out_.end(), last_packet_.begin(), last_packet_.end());
            }
            in_.erase(0, 1);
            continue;
        }
        const size_t hash = in_.find('#');
        // A packet is complete with '#' and two digits: "$D#44" has its '#' at 2 and needs 5
        // bytes. Until then in_ keeps the piece for the next write.
        if (in_[0] != '$' || hash == std::string::npos || in_.size() < hash + 3) {
            return;  // a packet still coming (or junk, which the tests do not send)
        }
        const std::string data = in_.substr(1, hash - 1);
        const std::string frame = in_.substr(0, hash + 3);
        in_.erase(0, hash + 3);
        if (frame != packet_frame(data)) {
            out_.push_back('-');
            continue;
        }
        if (refuse_first > 0) {
            --refuse_first;
            out_.push_back('-');
            continue;
        }
        // The acknowledgement is queued before the answer is asked for, so it precedes the reply
        // and is sent even when the reply is silence or a close.
        out_.push_back('+');
        // The client's escapes undone; the tests' commands use them only for these.
        std::string command;
        // An escaped byte is '}' and then the byte XOR 0x20, so '}' 0x03 is '#'. This follows the
        // checksum test because the sum covers the escaped form.
        for (size_t i = 0; i < data.size(); ++i) {
            command += data[i] == '}' && i + 1 < data.size() ? static_cast<char>(data[++i] ^ 0x20)
                                                             : data[i];
        }
        commands.push_back(command);
        // With no answer set, the empty Reply goes out as an empty packet, the protocol's way of
        // saying a command is not supported.
        const Reply reply = answer ? answer(command) : Reply{};
        if (reply.close) {
            closed_ = true;
        } else if (reply.silent) {
            silent_ = true;
        } else if (!reply.raw.empty()) {
            out_.insert(out_.end(), reply.raw.begin(), reply.raw.end());
        } else {
            send_packet(reply.text, reply.bad_checksum);
        }
    }
}

namespace {

const char* const i386_description =
    "<?xml version=\"1.0\"?><!DOCTYPE target SYSTEM \"gdb-target.dtd\"><target>"
    "<architecture>i386</architecture><xi:include href=\"core.xml\"/></target>";

// The registers in the emulator's order, with one commented out as it comments out some.
std::string core_description() {
    std::string text = "<feature name=\"org.gnu.gdb.i386.core\">\n";
    const char* names[] = {"eax", "ecx",    "edx", "ebx", "esp", "ebp", "esi", "edi",
                           "eip", "eflags", "cs",  "ss",  "ds",  "es",  "fs",  "gs"};
    for (const char* name : names) {
        text += std::string("  <reg name=\"") + name + "\" bitsize=\"32\" type=\"int32\"" +
                (name == names[0] ? " regnum=\"0\"" : "") + "/>\n";
    }
    text += "  <!--reg name=\"cs_base\" bitsize=\"32\" type=\"int32\"/-->\n";
    text += "  <reg name=\"fs_base\" bitsize=\"32\"/><reg name=\"gs_base\" bitsize=\"32\"/>\n";
    // Registers count up from eax as 0, which makes cr0 number 19. A client that counted the
    // commented-out one would ask for 20 and be refused.
    text += "  <reg name=\"k_gs_base\" bitsize=\"32\"/>\n  <reg name=\"cr0\" bitsize=\"32\"/>\n";
    return text + "</feature>\n";
}

std::string little_endian(uint32_t value) {
    return hex_text({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

}  // namespace

// 0x110000 bytes reach past FFFF:FFFF, the highest real-mode address (0x10FFEF).
FakePc::FakePc() : memory(0x110000), description(i386_description) {}

FakeStub::Reply FakePc::reply_to(int session, const std::string& command) {
    FakeStub::Reply reply;
    // The test's hook comes first; when it returns true its reply stands and the PC's state is not
    // touched here.
    if (misbehave && misbehave(session, command, reply)) {
        return reply;
    }
    unsigned long address = 0;
    unsigned long length = 0;
    unsigned number = 0;
    int used = 0;
    if (command == "qSupported") {
        reply.text = "PacketSize=1000;qXfer:features:read+;vContSupported+;multiprocess+";
    } else if (command == "?") {
        reply.text = "T05thread:01;";
    } else if (command.rfind("qXfer:features:read:", 0) == 0) {
        const size_t colon = command.find(':', 20);
        const std::string annex = command.substr(20, colon - 20);
        std::sscanf(command.c_str() + colon + 1, "%lx,%lx", &address, &length);
        const std::string text = annex == "target.xml" ? description
                                 : annex == "core.xml" ? core_description()
                                                       : std::string();
        if (text.empty()) {
            reply.text = "E00";
        } else {
            // The offset is clamped because substr throws past the end. 'm' says more follows, 'l'
            // that this is the last part: of 100 bytes, "0,40" (hex) gives 'm' and 64 bytes, then
            // "40,40" gives 'l' and 36.
            const std::string part = text.substr(std::min<size_t>(address, text.size()), length);
            reply.text = (address + length >= text.size() ? "l" : "m") + part;
        }
    } else if (std::sscanf(command.c_str(), "m%lx,%lx%n", &address, &length, &used) == 2 &&
               static_cast<size_t>(used) == command.size()) {
        if (length > RemoteClient::largest_read || address + length > memory.size()) {
            reply.text = "E14";
        } else {
            reply.text = hex_text(
                std::vector<uint8_t>(memory.begin() + address, memory.begin() + address + length));
        }
    } else if (std::sscanf(command.c_str(), "M%lx,%lx:%n", &address, &length, &used) == 2) {
        std::vector<uint8_t> bytes;
        // Checked in full before the copy, so a refused write leaves memory as it was.
        if (!parse_hex_bytes(command.substr(used), bytes) || bytes.size() != length ||
            address + length > memory.size()) {
            reply.text = "E01";
        } else {
            std::copy(bytes.begin(), bytes.end(), memory.begin() + address);
            reply.text = "OK";
        }
    } else if (std::sscanf(command.c_str(), "p%x", &number) == 1) {
        // These numbers must match the positions in core_description. The command's number is
        // hexadecimal: "p13" asks for 19, cr0.
        const std::map<unsigned, uint32_t> registers{{8, eip}, {9, eflags}, {10, cs}, {19, cr0}};
        const auto found = registers.find(number);
        // A register the client has no reason to ask for is refused, so a wrong number shows.
        reply.text = found != registers.end() ? little_endian(found->second) : "E45";
    } else if (command == "D") {
        running = true;
        reply.text = "OK";
    }
    return reply;
}

StreamConnector FakePc::connector() {
    return [this](const StubAddress&, int, std::string& problem) -> std::unique_ptr<ByteStream> {
        // Refused attempts count here but get no entry in sessions: if the first is refused, the
        // second is connection 1 and session 0.
        const int session = connections++;
        if (static_cast<size_t>(session) < refusals.size() && !refusals[session].empty()) {
            problem = refusals[session];
            return nullptr;
        }
        sessions.emplace_back();
        // Stubs are kept as long as the PC and held by pointer, so an earlier Stream's reference
        // stays valid as the vector grows.
        stubs_.push_back(std::make_unique<FakeStub>());
        FakeStub& stub = *stubs_.back();
        // A client stops a running PC, and the stub says so; a stopped one stays as it is.
        if (!running) {
            stub.unasked.clear();
        }
        running = false;
        // The index is captured, not a reference to the entry, since a later connection may move
        // the elements of sessions.
        const int index = static_cast<int>(sessions.size()) - 1;
        stub.answer = [this, index](const std::string& command) {
            sessions[index].push_back(command);
            return reply_to(index, command);
        };
        return stub.connect();
    };
}

}  // namespace kormix::testing
