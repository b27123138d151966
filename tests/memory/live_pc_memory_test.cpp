// A running PC's memory over a stub the test plays: one connection a hold, its reads taken once,
// its writes landed together, and the PC told to run on in every way a hold can end.
#include "memory/live_pc_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_stub.h"

namespace kormix {
namespace {

using testing::FakePc;
using testing::FakeStub;

struct LivePc {
    explicit LivePc(bool read_only = false) {
        for (size_t i = 0; i < pc.memory.size(); ++i) {
            pc.memory[i] = static_cast<uint8_t>(i ^ (i >> 8));
        }
        LivePcMemory::Setup setup;
        std::string problem;
        setup.address = *parse_stub_address("tcp::1234", problem);
        setup.connect = pc.connector();
        setup.block_signals = [this] {
            ++blocks;
            auto block = std::make_shared<int>(0);
            signals_held = block;
            return std::shared_ptr<void>(block);
        };
        setup.read_only = read_only;
        memory = std::make_unique<LivePcMemory>(std::move(setup));
    }

    bool signals_still_held() const { return !signals_held.expired(); }

    FakePc pc;
    int blocks = 0;
    std::weak_ptr<int> signals_held;
    std::unique_ptr<LivePcMemory> memory;
};

size_t count_of(const std::vector<std::string>& commands, char first) {
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(),
                                             [&](const std::string& c) { return c[0] == first; }));
}

std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const MemoryFailure& failure) {
        return failure.reason;
    }
    return "(no failure)";
}

TEST(LivePcMemory, AHoldIsOneConnectionWhoseReadsAreTakenOnceAndWhichEndsInADetach) {
    LivePc live;
    live.memory->hold();
    EXPECT_FALSE(live.pc.running);
    EXPECT_TRUE(live.signals_still_held());
    // Words of one block, one across two blocks, and one whose high byte wraps to offset 0.
    EXPECT_EQ(live.memory->read_far_word(0, 0x1E8),
              live.pc.memory[0x1E8] | live.pc.memory[0x1E9] << 8);
    live.memory->read_far_word(0, 0x10);
    live.memory->read_far_word(0x0080, 0x07FF);  // linear 0xFFF and 0x1000
    EXPECT_EQ(live.memory->read_far_word(0x2000, 0xFFFF),
              live.pc.memory[0x2FFFF] | live.pc.memory[0x20000] << 8);
    live.memory->let_go(false);
    EXPECT_TRUE(live.pc.running);
    EXPECT_FALSE(live.signals_still_held());

    ASSERT_EQ(live.pc.sessions.size(), 1u);
    const std::vector<std::string>& first = live.pc.sessions[0];
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 2),
              (std::vector<std::string>{"qSupported", "?"}));
    // Blocks 0, 0x800, 0x1000 (the word across), 0x20000 and 0x2F800.
    EXPECT_EQ(count_of(first, 'm'), 5u);
    EXPECT_EQ(count_of(first, 'M'), 0u);
    EXPECT_EQ(first.back(), "D");

    // The next hold reads the PC afresh, and the description's first file again, as a stub
    // gives its registers only to a client that has read it.
    live.pc.memory[0x1E8] ^= 0xFF;
    live.memory->hold();
    EXPECT_EQ(live.memory->read_far_word(0, 0x1E8) & 0xFF, live.pc.memory[0x1E8]);
    live.memory->let_go(true);
    ASSERT_EQ(live.pc.sessions.size(), 2u);
    const std::vector<std::string>& second = live.pc.sessions[1];
    EXPECT_EQ(std::count_if(second.begin(), second.end(),
                            [](const std::string& c) {
                                return c.rfind("qXfer:features:read:target.xml:", 0) == 0;
                            }),
              1);
    EXPECT_EQ(
        std::count_if(second.begin(), second.end(),
                      [](const std::string& c) { return c.find("core.xml") != std::string::npos; }),
        0);
    EXPECT_EQ(second.back(), "D");
    EXPECT_EQ(live.blocks, 2);
}

TEST(LivePcMemory, WritesLandTogetherWhenTheHoldLandsAndOnlyThen) {
    for (const bool land : {true, false}) {
        SCOPED_TRACE(land ? "landed" : "let go without them");
        LivePc live;
        const std::vector<uint8_t> before = live.pc.memory;
        live.memory->hold();
        for (uint16_t offset = 0x150; offset < 0x160; ++offset) {
            live.memory->write_far_byte(0x2000, offset, 0xA5);
        }
        live.memory->write_far_byte(0x2000, 0x300, 0x5A);
        // The hold reads what it wrote; the PC holds nothing new yet.
        EXPECT_EQ(live.memory->read_far_word(0x2000, 0x15F), 0xA5 | live.pc.memory[0x20160] << 8);
        EXPECT_EQ(live.pc.memory, before);
        live.memory->let_go(land);
        std::vector<uint8_t> expected = before;
        if (land) {
            std::fill(expected.begin() + 0x20150, expected.begin() + 0x20160, 0xA5);
            expected[0x20300] = 0x5A;
        }
        EXPECT_EQ(live.pc.memory, expected);
        const std::vector<std::string>& session = live.pc.sessions.at(0);
        EXPECT_EQ(count_of(session, 'M'), land ? 2u : 0u);  // one a run of neighbouring bytes
        EXPECT_EQ(session.back(), "D");
        EXPECT_TRUE(live.pc.running);
    }
}

// A PC paused from the emulator's monitor before the hold is left as it was found.
TEST(LivePcMemory, APcStoppedBeforeTheHoldIsWrittenAndLeftStopped) {
    LivePc live;
    live.pc.running = false;
    live.memory->hold();
    live.memory->write_far_byte(0x2000, 0x150, 0xA5);
    live.memory->let_go(true);
    EXPECT_EQ(live.pc.memory[0x20150], 0xA5);
    EXPECT_EQ(count_of(live.pc.sessions.at(0), 'D'), 0u);
    EXPECT_FALSE(live.pc.running);
    EXPECT_FALSE(live.signals_still_held());
}

TEST(LivePcMemory, APcWithPagingOnIsRefusedBeforeItsMemoryIsRead) {
    LivePc live;
    live.pc.cr0 = 0x80000011;
    const std::string reason = failure_of([&] { live.memory->hold(); });
    EXPECT_NE(reason.find("has paging on"), std::string::npos) << reason;
    const std::vector<std::string>& session = live.pc.sessions.at(0);
    EXPECT_EQ(count_of(session, 'm'), 0u);
    EXPECT_EQ(session.back(), "D");
    EXPECT_TRUE(live.pc.running);
    EXPECT_FALSE(live.signals_still_held());
}

TEST(LivePcMemory, TellsWhereThePcGoesOnInRealAndVirtual8086ModeOnly) {
    struct Case {
        const char* name;
        uint32_t cr0;
        uint32_t eflags;
        std::optional<uint32_t> at;
    };
    const Case cases[] = {
        {"real mode", 0x10, 0x2, 0x2F100},
        {"virtual 8086 mode", 0x11, 0x20002, 0x2F100},
        {"protected mode, whose segments are descriptors", 0x11, 0x2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePc live;
        live.pc.cr0 = c.cr0;
        live.pc.eflags = c.eflags;
        live.pc.cs = 0x2000;
        live.pc.eip = 0xF100;
        live.memory->hold();
        EXPECT_EQ(live.memory->held_at(), c.at);
        live.memory->let_go(false);
        EXPECT_EQ(live.memory->held_at(), std::nullopt);
    }
}

TEST(LivePcMemory, AWriteRefusedHalfwayPutsBackWhatWasWritten) {
    LivePc live;
    const std::vector<uint8_t> before = live.pc.memory;
    int writes = 0;
    live.pc.misbehave = [&](int, const std::string& command, FakeStub::Reply& reply) {
        if (command[0] == 'M' && ++writes == 2) {
            reply.text = "E0E";
            return true;
        }
        return false;
    };
    live.memory->hold();
    live.memory->write_far_byte(0x2000, 0x150, 1);
    live.memory->write_far_byte(0x2000, 0x300, 2);
    const std::string reason = failure_of([&] { live.memory->let_go(true); });
    EXPECT_NE(reason.find("answered 'E0E' to a write of 1 bytes at 0x20300"), std::string::npos)
        << reason;
    EXPECT_NE(reason.find("what had been written was put back"), std::string::npos) << reason;
    EXPECT_EQ(live.pc.memory, before);
    EXPECT_EQ(live.pc.sessions.at(0).back(), "D");
    EXPECT_TRUE(live.pc.running);
}

// However a hold fails, the reason names the stub, and the PC is told to run on wherever the
// connection still carries that; where it does not, the reason says it may be left stopped.
TEST(LivePcMemory, EveryFailureSaysWhatBecameOfThePc) {
    struct Case {
        const char* name;
        std::vector<std::string> refusals;
        std::string command;  // the command of the first session answered `reply`
        FakeStub::Reply reply;
        bool write;  // the hold writes a byte and lands
        const char* says;
        bool detached;
        bool written;
    };
    const Case cases[] = {
        {"nothing listening",
         {"Connection refused"},
         "",
         FakeStub::Reply::with(""),
         false,
         "cannot connect to tcp::1234 (Connection refused)",
         false,
         false},
        {"no target description",
         {},
         "qSupported",
         FakeStub::Reply::with("PacketSize=1000"),
         false,
         "gives no target description",
         true,
         false},
        {"a PC of another kind",
         {},
         "qXfer:features:read:core.xml",
         FakeStub::Reply::with("l<feature><reg name=\"pc\" bitsize=\"32\"/></feature>"),
         false,
         "describes no register cr0 (is its PC an x86 one?)",
         true,
         false},
        {"no reply to a read",
         {},
         "m",
         FakeStub::Reply::silence(),
         false,
         "gave no reply within 3 seconds (is another debugger attached to it?); it may be left "
         "stopped",
         false,
         false},
        {"a connection closed at the stop reply",
         {},
         "?",
         FakeStub::Reply::closing(),
         false,
         "closed the connection; it may be left stopped",
         false,
         false},
        {"a detach refused after the writes",
         {},
         "D",
         FakeStub::Reply::with("E01"),
         true,
         "did not confirm that the PC runs on; it may be left stopped",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePc live;
        live.pc.refusals = c.refusals;
        live.pc.misbehave = [&](int session, const std::string& command, FakeStub::Reply& reply) {
            if (session == 0 && !c.command.empty() && command.rfind(c.command, 0) == 0) {
                reply = c.reply;
                return true;
            }
            return false;
        };
        MemoryFailure failure{"(no failure)"};
        try {
            live.memory->hold();
            if (c.write) {
                live.memory->write_far_byte(0x2000, 0x150, 1);
            } else {
                live.memory->read_far_word(0, 0);
            }
            live.memory->let_go(true);
        } catch (const MemoryFailure& caught) {
            failure = caught;
        }
        EXPECT_NE(failure.reason.find(c.says), std::string::npos) << failure.reason;
        EXPECT_EQ(failure.written, c.written);
        const bool detached =
            !live.pc.sessions.empty() && live.pc.sessions[0].back() == "D" && c.command != "D";
        EXPECT_EQ(detached, c.detached);
        EXPECT_FALSE(live.signals_still_held());
        // The PC runs unless the stub could not be told; the next hold starts afresh, and
        // leaves it as it finds it.
        EXPECT_EQ(live.pc.running, c.detached || c.refusals.size() == 1);
        const bool running = live.pc.running;
        live.pc.misbehave = nullptr;
        live.memory->hold();
        live.memory->let_go(true);
        EXPECT_EQ(live.pc.running, running);
    }
}

TEST(LivePcMemory, ADryRunsHoldNeverWrites) {
    LivePc live(true);
    const std::vector<uint8_t> before = live.pc.memory;
    live.memory->hold();
    live.memory->write_far_byte(0x2000, 0x150, 1);
    const std::string reason = failure_of([&] { live.memory->let_go(true); });
    EXPECT_NE(reason.find("a dry run writes nothing"), std::string::npos) << reason;
    EXPECT_EQ(live.pc.memory, before);
    EXPECT_EQ(count_of(live.pc.sessions.at(0), 'M'), 0u);
    EXPECT_TRUE(live.pc.running);
}

TEST(LivePcMemory, TheCheckBeforeTheRunReachesTheStubAndLetsThePcRunOn) {
    LivePc live;
    live.memory->check();
    ASSERT_EQ(live.pc.sessions.size(), 1u);
    EXPECT_EQ(count_of(live.pc.sessions[0], 'm'), 0u);
    EXPECT_EQ(live.pc.sessions[0].back(), "D");
    EXPECT_TRUE(live.pc.running);

    LivePc paged;
    paged.pc.cr0 = 0x80000011;
    EXPECT_NE(failure_of([&] { paged.memory->check(); }).find("paging"), std::string::npos);
}

}  // namespace
}  // namespace kormix
