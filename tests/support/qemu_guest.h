#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kormix::testing {

// A PC run by the emulator for the test: a boot sector assembled now (with nasm) loads 4096
// bytes (a resident copy) from the floppy to segment:0100, points an interrupt vector at it, and
// loops with the interrupts off, counting at `heartbeat` and taking a few orders from keys sent
// to it. Its debugger stub and its monitor are sockets in the test's folder. The emulator is
// killed when this goes, and also ends with the test process and after a minute of processor
// time, so that none is left behind.
class QemuGuest {
public:
    struct Setup {
        std::vector<uint8_t> resident;  // loaded at segment:0100; none loaded when empty
        uint16_t segment = 0x2000;
        uint8_t vector = 0x7A;
        bool point_vector = true;         // else the vector keeps the BIOS's handler
        uint16_t moved_segment = 0x3000;  // where the key 'm' moves the copy
        bool paging = false;              // the PC goes on in protected mode with paging on
    };

    // The heartbeat word, the ready word and the last order's word: the only bytes the guest
    // changes while it runs.
    static constexpr uint32_t heartbeat = 0x7E00;
    static constexpr uint32_t own_bytes = 6;

    // Why no guest can be run here (the emulator or the assembler missing), or empty.
    static std::string missing_tools();

    QemuGuest(const std::string& folder, const Setup& setup);
    ~QemuGuest();
    QemuGuest(const QemuGuest&) = delete;
    QemuGuest& operator=(const QemuGuest&) = delete;

    // Assembles and starts the guest and waits until it is ready; false with `problem`.
    bool start(std::string& problem);
    std::string stub() const { return "unix:" + folder_ + "/gdb.sock"; }

    // The guest's first megabyte, read through the monitor.
    std::vector<uint8_t> memory();
    std::vector<uint8_t> read(uint32_t address, uint32_t length);
    // An order by key, waited for until the guest has taken it: 'm' moves the copy (and its
    // vector) to moved_segment, 'k' changes its kind (its signature word), 'i' goes on running
    // inside the driver's segment.
    bool order(char key);
    // A monitor command in its human form ("gdbserver none"), and the reply.
    std::string human(const std::string& command);
    // Whether the guest is running (not stopped) and its heartbeat goes on.
    bool runs_on();
    void kill();
    bool alive() const { return pid_ > 0; }

private:
    std::string qmp(const std::string& command);
    bool connect_monitor(std::string& problem);

    std::string folder_;
    Setup setup_;
    pid_t pid_ = -1;
    int monitor_ = -1;
    std::string pending_;
};

// The bytes of `memory` with the guest's own changing bytes set to zero, for comparing.
std::vector<uint8_t> without_heartbeat(std::vector<uint8_t> memory);

}  // namespace kormix::testing
