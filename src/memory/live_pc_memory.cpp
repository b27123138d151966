/*
 * Reaches a running PC's memory in holds, each of them one connection to its debugger stub. hold()
 * connects, refuses a PC with paging on and notes where it stands; reads then go through blocks_,
 * while writes gather in pending_, which reads look at first. let_go(true) lands those writes
 * before close_session() detaches and empties this state; let_go(false) drops them. A read or
 * write made with no session open takes a hold of its own. A MemoryFailure within a hold passes
 * through abandon(), which ends the session before throwing, so the next call starts afresh.
 */
#include "memory/live_pc_memory.h"

#include <cstdio>
#include <utility>

namespace kormix {

namespace {

constexpr uint64_t cr0_protection = 1u << 0;
// Unsigned, so that widening bit 31 to 64 bits sets nothing above it.
constexpr uint64_t cr0_paging = 1u << 31;
constexpr uint64_t eflags_virtual_8086 = 1u << 17;

const char* const resume_hint =
    "; it may be left stopped (the emulator's monitor command 'cont' lets it run on)";

std::string hex_address(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", address);
    return text;
}

}  // namespace

LivePcMemory::LivePcMemory(Setup setup) : setup_(std::move(setup)) {}

// Writes still pending are dropped here, not landed, and a PC that could not be told to run on
// goes unreported, since a destructor must not throw.
LivePcMemory::~LivePcMemory() {
    close_session();
}

// The signals are held before connecting, because the stub may stop the PC as soon as a client
// comes. session_ is set last: when the connection fails, it stays null and the signals are let
// through as the local session goes.
void LivePcMemory::open_session() {
    auto session = std::make_unique<Session>();
    if (setup_.block_signals) {
        session->signals_held = setup_.block_signals();
    }
    std::string problem;
    session->stream = setup_.connect(setup_.address, setup_.timeout_ms, problem);
    if (!session->stream) {
        throw MemoryFailure{"cannot connect to " + setup_.address.text + " (" + problem + ")"};
    }
    session->client =
        std::make_unique<RemoteClient>(*session->stream, setup_.address.text, setup_.timeout_ms);
    session_ = std::move(session);
}

// True when the PC needs no more telling: there was no session, no stop was reported as we came,
// or the stub confirmed the detach.
bool LivePcMemory::close_session() {
    if (!session_) {
        return true;
    }
    // A PC that was stopped before this connection came is left so, as it was found; only one
    // this connection stopped is told to run on.
    bool resumed = !session_->client->stopped_on_arrival();
    // A client whose stream has failed is not asked to detach, and a refused detach is swallowed:
    // both show as false, and the caller words the message.
    if (!resumed && !session_->client->failed()) {
        try {
            session_->client->detach();
            resumed = true;
        } catch (const MemoryFailure&) {
        }
    }
    // The stream closes before the signals are let through.
    session_->client.reset();
    // The client goes first because it works on the stream. Leaving both to session_.reset() would
    // free signals_held before the stream, as members are destroyed in reverse order.
    session_->stream.reset();
    session_.reset();
    held_at_.reset();
    blocks_.clear();
    pending_.clear();
    return resumed;
}

void LivePcMemory::abandon(MemoryFailure failure) {
    // Read before close_session(), which clears session_.
    const bool connected = session_ != nullptr;
    if (!close_session() && connected) {
        failure.reason += resume_hint;
    }
    throw failure;
}

LivePcMemory::PcRegisters LivePcMemory::pc_registers(const TargetRegisters& described) const {
    const auto find = [&](const char* name, const char* other_name) {
        std::optional<TargetRegisters::Register> found = described.find(name);
        if (!found && other_name != nullptr) {
            found = described.find(other_name);
        }
        if (!found) {
            // Not an x86 PC, or one whose stub gives too little to go on.
            throw MemoryFailure{"the stub at " + setup_.address.text + " describes no register " +
                                name +
                                " (is its PC an x86 one?), so what the PC is doing cannot be "
                                "told"};
        }
        return found->number;
    };
    // The instruction pointer is looked up as "eip" first, then as "rip", the name it has in a
    // 64-bit description.
    return PcRegisters{find("cr0", nullptr), find("eflags", nullptr), find("cs", nullptr),
                       find("eip", "rip")};
}

// Works from the last byte down to the first: 34 12 00 00 gives 0x1234. Of a register longer than
// 8 bytes, the low 8 count.
uint64_t LivePcMemory::register_value(unsigned number) {
    const std::vector<uint8_t> bytes = session_->client->read_register(number);
    uint64_t value = 0;
    // The x86 family's registers come least significant byte first.
    for (size_t i = bytes.size() < 8 ? bytes.size() : 8; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void LivePcMemory::hold() {
    // Holds do not nest: a second hold() joins the first, and the first let_go() ends both.
    if (session_) {
        return;
    }
    try {
        open_session();
        RemoteClient& client = *session_->client;
        client.start();
        if (!client.gives_target_description()) {
            throw MemoryFailure{"the stub at " + setup_.address.text +
                                " gives no target description, so whether the PC has paging on "
                                "cannot be told"};
        }
        // Unlike the rest of a hold's state, registers_ outlives the session, so later holds skip
        // the look-up.
        if (!registers_) {
            registers_ = pc_registers(TargetRegisters::read([&client](const std::string& annex) {
                return client.read_description_file(annex);
            }));
        } else {
            // A stub gives the registers past the first few only to a client that has read its
            // description, on each connection.
            client.read_description_file("target.xml");
        }
        const uint64_t cr0 = register_value(registers_->cr0);
        if ((cr0 & cr0_paging) != 0) {
            throw MemoryFailure{
                "the PC at " + setup_.address.text +
                " has paging on (a memory manager or a protected-mode system), so where its "
                "real-mode programs lie in memory cannot be told; nothing was read or written "
                "there"};
        }
        const uint64_t flags = register_value(registers_->eflags);
        // In real and virtual 8086 mode, cs is a paragraph number: cs 0x0070 and ip 0x0123 give
        // 0x823. In plain protected mode cs is a selector, so held_at_ stays empty.
        if ((cr0 & cr0_protection) == 0 || (flags & eflags_virtual_8086) != 0) {
            const uint64_t cs = register_value(registers_->cs);
            const uint64_t ip = register_value(registers_->ip);
            held_at_ = static_cast<uint32_t>((cs & 0xFFFF) * 16 + (ip & 0xFFFFFFFF));
        }
    } catch (const MemoryFailure& failure) {
        abandon(failure);
    }
}

void LivePcMemory::check() {
    hold();
    let_go(true);  // nothing to land: throws when the PC was not told to run on
}

// The PC stands still during a hold, so a block is fetched once and kept until close_session().
// Writes do not change blocks_, which is why land_writes() can take the old bytes from here.
// read_memory() gives the full block or throws, so the index is in range.
uint8_t LivePcMemory::held_byte(uint32_t address) {
    const uint32_t block = address - address % RemoteClient::largest_read;
    auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        found =
            blocks_.emplace(block, session_->client->read_memory(block, RemoteClient::largest_read))
                .first;
    }
    return found->second[address - block];
}

uint16_t LivePcMemory::read_far_word(uint16_t segment, uint16_t offset) {
    // Taken before hold(), after which session_ is set in either case.
    const bool own_hold = !session_;
    hold();
    uint16_t word = 0;
    try {
        // The high byte is at the next offset of the same segment, as the PC's own word reads.
        const uint32_t low = linear(segment, offset);
        // The cast wraps the offset: at 2000:FFFF the low byte is at 0x2FFFF and the high byte at
        // 0x20000.
        const uint32_t high = linear(segment, static_cast<uint16_t>(offset + 1));
        const auto byte_at = [this](uint32_t address) {
            const auto written = pending_.find(address);
            return written != pending_.end() ? written->second : held_byte(address);
        };
        word = static_cast<uint16_t>(byte_at(low) | byte_at(high) << 8);
    } catch (const MemoryFailure& failure) {
        abandon(failure);
    }
    if (own_hold) {
        // The word is already in hand, so a PC that could not be told to run on is not reported
        // here.
        let_go(false);
    }
    return word;
}

void LivePcMemory::write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    const bool own_hold = !session_;
    hold();
    // Keyed by linear address, so 0040:0010 and 0041:0000 are the same entry, 0x410, and the later
    // value wins.
    pending_[linear(segment, offset)] = value;
    if (own_hold) {
        let_go(true);
    }
}

void LivePcMemory::land_writes() {
    if (setup_.read_only) {
        throw MemoryFailure{"a dry run writes nothing to the PC at " + setup_.address.text};
    }
    // Runs of neighbouring bytes, each with what the PC held there, to be put back should a
    // later write fail.
    struct Run {
        uint32_t start;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> old;
    };
    std::vector<Run> runs;
    for (const auto& [address, value] : pending_) {
        // pending_ is sorted by address, so neighbours follow each other: 0x500, 0x501 and 0x510
        // make two runs, of two bytes and one.
        if (runs.empty() || runs.back().start + runs.back().bytes.size() != address) {
            runs.push_back({address, {}, {}});
        }
        runs.back().bytes.push_back(value);
        // The old bytes are gathered before the first write, so a read that fails here leaves the
        // PC's memory unchanged.
        runs.back().old.push_back(held_byte(address));
    }
    RemoteClient& client = *session_->client;
    for (size_t r = 0; r < runs.size(); ++r) {
        try {
            client.write_memory(runs[r].start, runs[r].bytes);
        } catch (MemoryFailure& failure) {
            bool put_back = !client.failed();
            // Run r itself is put back too: write_memory() may split it into several requests, and
            // the first ones may have landed.
            for (size_t k = 0; put_back && k <= r; ++k) {
                try {
                    client.write_memory(runs[k].start, runs[k].old);
                } catch (const MemoryFailure&) {
                    put_back = false;
                }
            }
            failure.reason += put_back ? "; what had been written was put back"
                                       : "; the resident copy at " + hex_address(runs[0].start) +
                                             " may be partly written";
            // Rethrows the same object, with the longer reason.
            throw;
        }
    }
}

void LivePcMemory::let_go(bool land) {
    if (!session_) {
        return;
    }
    bool landed = false;
    try {
        if (land && !pending_.empty()) {
            land_writes();
            landed = true;
        }
    } catch (const MemoryFailure& failure) {
        abandon(failure);
    }
    // The writes may be in memory although the PC was not told to run on; `landed` carries that
    // difference into MemoryFailure::written.
    if (!close_session() && land) {
        throw MemoryFailure{"the stub at " + setup_.address.text +
                                " did not confirm that the PC runs on" + resume_hint,
                            landed};
    }
}

}  // namespace kormix
