// The remote protocol's client against a stub the test plays: framing, acknowledgements, the
// unasked stop reply, the pieces of a large read, and every way a stub can fail it.
#include "memory/remote_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "memory/real_mode_memory.h"
#include "support/fake_stub.h"

namespace kormix {
namespace {

using testing::FakeStub;
using testing::packet_frame;

struct Connected {
    explicit Connected(FakeStub& stub)
        : stream(stub.connect()), client(*stream, "tcp::1234", 3000) {}
    std::unique_ptr<ByteStream> stream;
    RemoteClient client;
};

TEST(RemoteClient, StartsWithTheFeaturesAndTheStopReplyAcknowledgingEveryPacket) {
    for (const bool unasked : {true, false}) {
        SCOPED_TRACE(unasked ? "with the stop reply a stub sends as a client comes" : "without");
        FakeStub stub;
        stub.unasked = unasked ? "T02thread:01;" : "";
        stub.answer = [](const std::string& command) {
            return FakeStub::Reply::with(command == "?" ? "T05thread:01;"
                                                        : "PacketSize=1000;qXfer:features:read+");
        };
        Connected c(stub);
        c.client.start();
        EXPECT_TRUE(c.client.gives_target_description());
        EXPECT_EQ(stub.commands, (std::vector<std::string>{"qSupported", "?"}));
        // The second stop reply, if still on its way, is passed over by the next request.
        stub.answer = [](const std::string&) { return FakeStub::Reply::with("OK"); };
        c.client.detach();
        EXPECT_EQ(stub.acks, stub.packets_sent);
        EXPECT_EQ(stub.naks, 0);
    }
}

TEST(RemoteClient, ReadsRepliesAsTheStubFramesThem) {
    struct Case {
        const char* name;
        std::string raw;  // what the stub sends back
        std::string reply;
    };
    const Case cases[] = {
        {"plain", packet_frame("1234abcd"), "1234abcd"},
        {"a run of one character", packet_frame("0* "), "0000"},
        {"an escaped character",
         packet_frame("a}\x03"
                      "b"),
         "a#b"},
        {"an acknowledgement first", "+" + packet_frame("OK"), "OK"},
        {"a stop reply first, of the PC stopped again", packet_frame("S05") + packet_frame("OK"),
         "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStub stub;
        stub.unasked.clear();
        stub.piece = 1;  // every byte a read of its own
        stub.answer = [&](const std::string&) { return FakeStub::Reply::bytes(c.raw); };
        Connected connected(stub);
        EXPECT_EQ(connected.client.request("qC"), c.reply);
    }
}

TEST(RemoteClient, SendsAgainWhatTheStubRefusedAndAsksAgainForADamagedReply) {
    FakeStub stub;
    stub.refuse_first = 2;
    int replies = 0;
    stub.answer = [&](const std::string&) {
        return replies++ == 0 ? FakeStub::Reply::damaged("OK") : FakeStub::Reply::with("OK");
    };
    Connected c(stub);
    EXPECT_EQ(c.client.request("D"), "OK");
    EXPECT_EQ(stub.commands.size(), 1u);
    EXPECT_EQ(stub.naks, 1);  // the damaged reply, sent again

    FakeStub deaf;
    deaf.refuse_first = 100;
    Connected d(deaf);
    try {
        d.client.request("D");
        FAIL() << "a stub that refuses every packet is given up";
    } catch (const MemoryFailure& failure) {
        EXPECT_NE(failure.reason.find("kept refusing"), std::string::npos) << failure.reason;
    }
}

TEST(RemoteClient, ReadsMemoryInPiecesTheStubTakesAndJoinsShortReplies) {
    struct Case {
        const char* name;
        unsigned long most;  // the most the stub gives in one reply
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"a stub that gives what is asked",
         0x800,
         {"m1f000,800", "m1f800,800", "m20000,800", "m20800,100"}},
        // A stub may give fewer bytes than asked; the rest is asked for.
        {"a stub that gives less",
         0x500,
         {"m1f000,800", "m1f500,800", "m1fa00,800", "m1ff00,800", "m20400,500"}},
    };
    std::vector<uint8_t> memory(0x30000);
    for (size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStub stub;
        stub.piece = 4096;
        stub.answer = [&](const std::string& command) {
            unsigned long address = 0;
            unsigned long length = 0;
            std::sscanf(command.c_str(), "m%lx,%lx", &address, &length);
            length = std::min(length, c.most);
            return FakeStub::Reply::with(hex_text(
                std::vector<uint8_t>(memory.begin() + static_cast<long>(address),
                                     memory.begin() + static_cast<long>(address + length))));
        };
        Connected connected(stub);
        const std::vector<uint8_t> read = connected.client.read_memory(0x1F000, 0x1900);
        EXPECT_EQ(read, std::vector<uint8_t>(memory.begin() + 0x1F000, memory.begin() + 0x20900));
        EXPECT_EQ(stub.commands, c.commands);
    }
}

TEST(RemoteClient, WritesInPacketsOfTheSizeTheStubGives) {
    FakeStub stub;
    stub.answer = [](const std::string& command) {
        return FakeStub::Reply::with(command == "qSupported" ? "PacketSize=100"
                                     : command == "?"        ? "S05"
                                                             : "OK");
    };
    Connected c(stub);
    c.client.start();
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    c.client.write_memory(0x20100, bytes);
    // A packet of 0x100 characters holds (0x100 - 32) / 2 = 112 bytes after the header.
    ASSERT_EQ(stub.commands.size(), 5u);
    std::vector<uint8_t> sent;
    for (size_t k = 2; k < stub.commands.size(); ++k) {
        const std::string& command = stub.commands[k];
        EXPECT_LE(command.size() + 4, 0x100u) << command;
        std::vector<uint8_t> part;
        ASSERT_TRUE(parse_hex_bytes(command.substr(command.find(':') + 1), part));
        sent.insert(sent.end(), part.begin(), part.end());
    }
    EXPECT_EQ(stub.commands[2].substr(0, 10), "M20100,70:");
    EXPECT_EQ(stub.commands[3].substr(0, 10), "M20170,70:");
    EXPECT_EQ(stub.commands[4].substr(0, 10), "M201e0,4c:");
    EXPECT_EQ(sent, bytes);
}

// Each failure names the stub and says what went wrong; only those that leave the stream
// unusable keep the client from sending anything more (not even the detach).
TEST(RemoteClient, FailsClearlyOnEveryWrongAnswer) {
    struct Case {
        const char* name;
        FakeStub::Reply reply;  // to a memory read
        const char* says;
        bool broken;
    };
    const Case cases[] = {
        {"an error reply", FakeStub::Reply::with("E14"),
         "answered 'E14' to a read of 16 bytes at 0x400", false},
        {"no support", FakeStub::Reply::with(""), "an empty reply (not supported)", false},
        {"too many bytes", FakeStub::Reply::with(std::string(40, '0')), "to a read of 16 bytes",
         false},
        {"digits that are not hexadecimal", FakeStub::Reply::with(std::string(32, 'g')),
         "to a read of 16", false},
        {"no reply", FakeStub::Reply::silence(), "gave no reply within 3 seconds", true},
        {"a closed connection", FakeStub::Reply::closing(), "closed the connection", true},
        {"no protocol at all", FakeStub::Reply::bytes("SSH-2.0-OpenSSH_9.2\r\n"),
         "not of the remote protocol ('SSH-2.0-OpenSSH_9.2..'): is it a debugger stub?", true},
        {"a PC that ended", FakeStub::Reply::with("W00"), "says that the PC has ended (W00)",
         false},
        {"a packet that never ends", FakeStub::Reply::bytes("$" + std::string(0x30000, '0')),
         "longer than any reply", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStub stub;
        stub.piece = 4096;
        stub.answer = [&](const std::string&) { return c.reply; };
        Connected connected(stub);
        try {
            connected.client.read_memory(0x400, 16);
            FAIL() << "taken";
        } catch (const MemoryFailure& failure) {
            EXPECT_EQ(failure.reason.rfind("the stub at tcp::1234 ", 0), 0u) << failure.reason;
            EXPECT_NE(failure.reason.find(c.says), std::string::npos) << failure.reason;
        }
        EXPECT_EQ(connected.client.failed(), c.broken);
    }
}

}  // namespace
}  // namespace kormix
