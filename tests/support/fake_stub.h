#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "memory/byte_stream.h"

namespace kormix::testing {

// A debugger stub played by the test, in the same process and without a clock: it takes the
// client's packets as a stub does (checking each checksum, acknowledging it) and answers each
// command through `answer`. Its misbehaviours are asked for by name.
class FakeStub {
public:
    struct Reply {
        std::string text;           // the reply packet's data, framed and checksummed by the stub
        bool silent = false;        // no reply: the client's wait times out
        bool close = false;         // the stub closes the connection instead of replying
        std::string raw;            // bytes sent as they are, instead of a packet
        bool bad_checksum = false;  // the reply's checksum is wrong (once; sent right again)

        static Reply with(std::string text) {
            return Reply{std::move(text), false, false, {}, false};
        }
        static Reply silence() { return Reply{{}, true, false, {}, false}; }
        static Reply closing() { return Reply{{}, false, true, {}, false}; }
        static Reply bytes(std::string raw) {
            return Reply{{}, false, false, std::move(raw), false};
        }
        static Reply damaged(std::string text) {
            return Reply{std::move(text), false, false, {}, true};
        }
    };
    std::function<Reply(const std::string& command)> answer;
    // Sent as a client comes, as the emulator's stub does: the PC stopped.
    std::string unasked = "T02thread:01;";
    // The first this many packets of the client are refused ('-') before one is taken.
    int refuse_first = 0;
    // The stub's bytes reach the client this many at a time, so that packets come in pieces.
    size_t piece = 5;

    // Every command taken, in order; and how the client acknowledged the stub's packets.
    std::vector<std::string> commands;
    int packets_sent = 0;
    int acks = 0;
    int naks = 0;
    bool closed_by_client = false;

    std::unique_ptr<ByteStream> connect();

private:
    class Stream;
    void take(const std::string& bytes);
    void send_packet(const std::string& data, bool bad_checksum = false);

    std::string in_;
    std::deque<char> out_;
    std::string last_packet_;
    bool silent_ = false;
    bool closed_ = false;
};

// The frame of `data` as a stub sends it: "$data#checksum".
std::string packet_frame(const std::string& data, bool bad_checksum = false);

// A PC behind a fake stub: its memory (the first megabyte and the high memory above it) and
// registers answer the stub's commands as the emulator's do. Each connection is a session whose
// commands are kept.
class FakePc {
public:
    FakePc();

    std::vector<uint8_t> memory;
    uint32_t cr0 = 0x10;  // real mode, paging off
    uint32_t eflags = 0x2;
    uint16_t cs = 0;
    uint32_t eip = 0x7C00;
    // Connections that fail (one entry a connection, from the first): "" for one that works.
    std::vector<std::string> refusals;
    // What a command of the given session (counted from 0) is answered, before the PC's own answer.
    std::function<bool(int session, const std::string& command, FakeStub::Reply& reply)> misbehave;
    // The registers' description: i386 with the registers the client needs.
    std::string description;

    std::vector<std::vector<std::string>> sessions;  // each connection's commands
    int connections = 0;
    // Whether the PC runs: stopped as a client connects (the stub's unasked stop reply says so),
    // on again after a detach.
    bool running = true;

    StreamConnector connector();

private:
    FakeStub::Reply reply_to(int session, const std::string& command);
    std::vector<std::unique_ptr<FakeStub>> stubs_;
};

}  // namespace kormix::testing
