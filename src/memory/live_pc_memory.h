#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "memory/byte_stream.h"
#include "memory/real_mode_memory.h"
#include "memory/remote_client.h"
#include "memory/stub_address.h"
#include "memory/target_registers.h"

namespace kormix {

// A running PC's memory, reached through the debugger stub of the emulator that runs it (the
// remote serial protocol, over the platform's socket).
//
// Each hold is one connection: the stub stops the PC as a client comes, the group's reads are
// taken then, its writes land at the end, and a detach lets the PC run on before the connection
// closes (a PC that was stopped already, paused from the emulator's monitor, is left stopped).
// Between holds the PC runs and no connection is open, so a program that ends during the
// dialogue leaves it running; during a hold the termination signals wait. A PC with paging on
// is refused: its real-mode addresses would go through page tables that need not map them where
// its real-mode programs see them.
//
// Addresses are segment * 16 + offset, unwrapped: the emulator applies the PC's own A20 gate.
// A failure throws MemoryFailure once the PC has been told to run on, or, where the stub can no
// longer be told, says that it may be left stopped.
class LivePcMemory : public RealModeMemory {
public:
    struct Setup {
        StubAddress address;
        StreamConnector connect;
        // Holds back the termination signals (a console's Ctrl-C and close) while the pointer
        // lives.
        std::function<std::shared_ptr<void>()> block_signals;
        bool read_only = false;  // a dry run: the PC's memory is never written
        int timeout_ms = 3000;   // for the connection and for every reply
    };

    explicit LivePcMemory(Setup setup);
    ~LivePcMemory() override;
    LivePcMemory(const LivePcMemory&) = delete;
    LivePcMemory& operator=(const LivePcMemory&) = delete;

    // Reaches the stub once, before the run: that something answers there as a stub does,
    // describes the registers this needs, and holds a PC whose memory can be told (paging off);
    // then lets the PC run on.
    void check();

    uint16_t read_far_word(uint16_t segment, uint16_t offset) override;
    // Kept until the hold lands; outside a hold, a hold of its own.
    void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) override;
    void hold() override;
    void let_go(bool land) override;
    std::optional<uint32_t> held_at() const override { return held_at_; }

    static uint32_t linear(uint16_t segment, uint16_t offset) {
        return static_cast<uint32_t>(segment) * 16 + offset;
    }

private:
    struct Session {
        std::unique_ptr<ByteStream> stream;
        std::unique_ptr<RemoteClient> client;
        std::shared_ptr<void> signals_held;
    };

    void open_session();
    // Ends the session after `failure` and throws it, with what became of the PC.
    [[noreturn]] void abandon(MemoryFailure failure);
    // Lets the PC run on and closes the connection; false when the stub could not be told.
    bool close_session();
    // The numbers of the registers a hold reads, found in the stub's description (once, since it
    // does not change); MemoryFailure when one is not there.
    struct PcRegisters {
        unsigned cr0;
        unsigned eflags;
        unsigned cs;
        unsigned ip;
    };
    PcRegisters pc_registers(const TargetRegisters& described) const;
    uint64_t register_value(unsigned number);
    uint8_t held_byte(uint32_t address);
    void land_writes();

    Setup setup_;
    std::optional<PcRegisters> registers_;
    std::unique_ptr<Session> session_;
    std::optional<uint32_t> held_at_;
    // What this hold has read, by block of RemoteClient::largest_read bytes; and its writes.
    std::map<uint32_t, std::vector<uint8_t>> blocks_;
    std::map<uint32_t, uint8_t> pending_;
};

}  // namespace kormix
