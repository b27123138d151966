/*
 * Builds a tiny bootable PC and runs it under QEMU, so that a test can look at and disturb a live
 * machine. start() assembles the boot sector, writes the floppy image, forks the emulator,
 * connects to its monitor socket and polls guest memory until the ready word appears. After that
 * every question goes through qmp(), which sends one JSON line and returns one reply line: read()
 * has the emulator dump memory to a file, order() sends a key and watches for the guest's
 * acknowledgement, and runs_on() watches the heartbeat. kill() closes the monitor and reaps the
 * emulator.
 */
#include "support/qemu_guest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/program_run.h"

namespace kormix::testing {

namespace {

// Generous for a loaded machine; every wait for the guest is bounded by one of these.
constexpr int boot_patience_ms = 60000;
// Bounds the assembler's run, each wait for bytes from the monitor, and the polling for an order
// or a heartbeat.
constexpr int reply_patience_ms = 20000;
// The emulator's processor time, after which the system ends it whatever the test does.
constexpr rlim_t guest_cpu_seconds = 120;

// The guest. Its loop runs with the interrupts off, so nothing but its own three words changes
// its memory; keys are read from the keyboard controller as they come.
const char* const guest_source = R"(
bits 16
org 0x7c00
%define HEART 0x7E00
%define READY 0x7E02
%define ORDER 0x7E04
%define INSIDE 0xF000
start:
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 0x7c00
    sti
%if LOAD
    mov di, 4
.read:                          ; the 4096 bytes after the boot sector, to SEG:0100
    mov ax, SEG
    mov es, ax
    mov bx, 0x100
    mov ax, 0x0208
    mov cx, 0x0002
    xor dh, dh
    int 0x13
    jnc .loaded
    xor ax, ax
    int 0x13
    dec di
    jnz .read
    jmp $
.loaded:
%endif
    cli
    xor ax, ax
    mov es, ax
%if POINT
    mov word [VEC*4], 0
    mov word [VEC*4+2], SEG
%endif
%if PAGING
    mov di, 0xA000              ; a page table mapping the first 4 MiB to themselves
    mov eax, 3
.table:
    mov [di], eax
    add eax, 0x1000
    add di, 4
    cmp di, 0xB000
    jne .table
    mov di, 0x9000
    mov dword [di], 0xA003
    lgdt [gdt_register]
    mov eax, 0x9000
    mov cr3, eax
    mov eax, cr0
    or eax, 0x80000001
    mov cr0, eax
    jmp 0x08:paged
bits 32
paged:
    mov ax, 0x10
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov word [READY], 0x600D
.beat:
    inc word [HEART]
    jmp .beat
align 8
gdt:
    dq 0
    dq 0x00CF9A000000FFFF
    dq 0x00CF92000000FFFF
gdt_register:
    dw 23
    dd gdt
bits 16
%else
    mov ax, SEG                 ; the loop the order 'i' goes on with, inside the driver's segment
    mov es, ax
    mov si, inside_code
    mov di, INSIDE
    mov cx, inside_end - inside_code
    rep movsb
    xor ax, ax
    mov es, ax
    mov word [READY], 0x600D
main:
    inc word [HEART]
    in al, 0x64
    test al, 1
    jz main
    in al, 0x60
    cmp al, 0x32                ; m: the copy moves, and its vector with it
    jne .not_m
    push ds
    mov bx, SEG
    mov ds, bx
    mov bx, MOVED
    mov es, bx
    mov si, 0x100
    mov di, 0x100
    mov cx, 4096
    rep movsb
    pop ds
    xor bx, bx
    mov es, bx
    mov word [VEC*4+2], MOVED
    jmp .taken
.not_m:
    cmp al, 0x25                ; k: the copy changes its kind
    jne .not_k
    mov bx, SEG
    mov es, bx
    xor word [es:0x104], 0x4032 ^ 0x6160
    xor bx, bx
    mov es, bx
    jmp .taken
.not_k:
    cmp al, 0x17                ; i: on inside the driver's own segment
    jne main
    mov [ORDER], al
    jmp SEG:INSIDE
.taken:
    mov [ORDER], al
    jmp main
inside_code:
    inc word [HEART]
    jmp short inside_code
inside_end:
%endif
times 510-($-$$) db 0
dw 0xaa55
)";

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        // The last folder has no colon after it, so find() gives npos and the length stands in.
        // For "/usr/bin:/bin" (13 characters) `end` is 8, then 13; `at` then becomes 14 and the
        // loop ends.
        const size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Gives numbers in a form nasm accepts in a -D definition: 0x7A becomes "0x7A".
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Runs `argv` to its end within `patience_ms`; its standard output and error go to `log`.
bool run_to_end(const std::vector<std::string>& argv, const std::string& log, int patience_ms) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
            ::_exit(126);
        }
        std::vector<char*> words;
        for (const std::string& word : argv) {
            words.push_back(const_cast<char*>(word.c_str()));
        }
        words.push_back(nullptr);
        ::execvp(words[0], words.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork leaves `child` at -1 and gives false, as does any exit status but 0, including
    // the child's own 126 (no log) and 127 (no such program).
    return child > 0 && wait_for_child(child, status, argv[0], patience_ms) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Sleeps 20 ms. The polling loops add 20 to `waited` for each nap, so the two numbers must change
// together.
void nap() {
    ::usleep(20000);
}

}  // namespace

// Clears 0x7E00 to 0x7E05, the three words the guest writes for itself, so that two dumps taken at
// different moments can be compared. A dump that ends earlier is cleared only as far as it goes.
std::vector<uint8_t> without_heartbeat(std::vector<uint8_t> memory) {
    for (uint32_t i = 0; i < QemuGuest::own_bytes && QemuGuest::heartbeat + i < memory.size();
         ++i) {
        memory[QemuGuest::heartbeat + i] = 0;
    }
    return memory;
}

// With both tools absent the text begins "qemu-system-i386 and nasm not installed"; with both
// present it is empty.
std::string QemuGuest::missing_tools() {
    std::string missing;
    for (const char* tool : {"qemu-system-i386", "nasm"}) {
        if (!on_path(tool)) {
            missing += std::string(missing.empty() ? "" : " and ") + tool;
        }
    }
    return missing.empty() ? std::string()
                           : missing +
                                 " not installed (Debian: qemu-system-x86, nasm), so no "
                                 "running PC can be made";
}

// Nothing runs until start(). The files and sockets have fixed names inside `folder`, so two
// guests at the same time need two folders.
QemuGuest::QemuGuest(const std::string& folder, const Setup& setup)
    : folder_(folder), setup_(setup) {}

QemuGuest::~QemuGuest() {
    kill();
}

// May be called again at any time, as the destructor does: both members go back to -1 once
// released, so nothing is closed or signalled twice.
void QemuGuest::kill() {
    if (monitor_ >= 0) {
        ::close(monitor_);
        monitor_ = -1;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Waiting reaps the killed process, so no zombie stays behind; a signal that interrupts
        // the wait only repeats it.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

// When this gives false after the fork, an emulator that is still running is left for kill() or
// the destructor to end.
bool QemuGuest::start(std::string& problem) {
    const std::string source = folder_ + "/guest.asm";
    const std::string boot = folder_ + "/guest.bin";
    write_file(source,
               std::vector<uint8_t>(guest_source, guest_source + std::strlen(guest_source)));
    // Without a resident copy LOAD is 0 and the boot sector leaves out its disk read altogether.
    const bool load = !setup_.resident.empty();
    if (!run_to_end({"nasm", "-f", "bin", "-DLOAD=" + std::to_string(load ? 1 : 0),
                     "-DPOINT=" + std::to_string(setup_.point_vector ? 1 : 0),
                     "-DPAGING=" + std::to_string(setup_.paging ? 1 : 0),
                     "-DSEG=" + hex(setup_.segment), "-DVEC=" + hex(setup_.vector),
                     "-DMOVED=" + hex(setup_.moved_segment), "-o", boot, source},
                    folder_ + "/nasm.log", reply_patience_ms)) {
        problem = "the guest did not assemble (see nasm.log)";
        return false;
    }
    // A floppy of 1.44 MB: the boot sector, then the resident copy's 4096 bytes.
    std::vector<uint8_t> disk = read_file(boot);
    // The boot sector is padded to exactly 512 bytes, so the copy starts at the disk's second
    // sector, where the guest reads 8 sectors (8 * 512 = 4096 bytes).
    disk.insert(disk.end(), setup_.resident.begin(), setup_.resident.end());
    // 1474560 is 80 tracks * 2 sides * 18 sectors * 512 bytes; the rest of the disk is zeros.
    disk.resize(1474560);
    write_file(folder_ + "/guest.img", disk);

    // tcg emulates the processor in software, so no virtualization support is needed from the
    // host. With wait=off the guest boots at once instead of waiting for someone to connect to a
    // socket.
    const std::vector<std::string> argv = {"qemu-system-i386",
                                           "-accel",
                                           "tcg",
                                           "-display",
                                           "none",
                                           "-nodefaults",
                                           "-no-user-config",
                                           "-m",
                                           "16",
                                           "-drive",
                                           "file=" + folder_ + "/guest.img,format=raw,if=floppy",
                                           "-boot",
                                           "a",
                                           "-gdb",
                                           "unix:" + folder_ + "/gdb.sock,server=on,wait=off",
                                           "-qmp",
                                           "unix:" + folder_ + "/qmp.sock,server=on,wait=off"};
    pid_ = ::fork();
    if (pid_ == 0) {
        // Ends with the test process, and after its share of processor time in any case.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The soft limit sends SIGXCPU at 120 seconds; the hard limit, 5 seconds later, kills.
        const rlimit cpu{guest_cpu_seconds, guest_cpu_seconds + 5};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setpgid(0, 0);  // no terminal's signals reach it
        const int null = ::open("/dev/null", O_RDONLY);
        const int log = ::open((folder_ + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || log < 0 || ::dup2(null, 0) < 0 || ::dup2(log, 1) < 0 ||
            ::dup2(log, 2) < 0) {
            ::_exit(126);
        }
        std::vector<char*> words;
        for (const std::string& word : argv) {
            words.push_back(const_cast<char*>(word.c_str()));
        }
        words.push_back(nullptr);
        ::execvp(words[0], words.data());
        ::_exit(127);
    }
    if (pid_ < 0 || !connect_monitor(problem)) {
        if (problem.empty()) {
            problem = "the emulator did not start";
        }
        return false;
    }
    for (int waited = 0; waited < boot_patience_ms; waited += 20) {
        const std::vector<uint8_t> ready = read(heartbeat + 2, 2);
        // The guest stores 0x600D low byte first, so 0x0D comes before 0x60. It does so as its
        // last step before its loop, when the copy, the vector and any page table are already in
        // place.
        if (ready.size() == 2 && ready[0] == 0x0D && ready[1] == 0x60) {
            return true;
        }
        nap();
    }
    problem = "the guest did not get ready";
    return false;
}

bool QemuGuest::connect_monitor(std::string& problem) {
    const std::string path = folder_ + "/qmp.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well, so a path exactly as long as sun_path is refused too.
    if (path.size() >= sizeof address.sun_path) {
        problem = "the folder's path is too long for a socket: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The emulator creates its socket some time after the fork, so early connects fail and are
    // tried again, each with a new socket.
    for (int waited = 0; waited < boot_patience_ms; waited += 20) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already reaped the process, so kill() must not signal this number: the
            // system may give it to another process.
            pid_ = -1;
            problem = "the emulator ended at its start (see qemu.log)";
            return false;
        }
        monitor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(monitor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // The monitor speaks first, and it takes no ordinary command until qmp_capabilities
            // has been accepted.
            const std::string greeting = qmp("");
            if (greeting.find("QMP") != std::string::npos &&
                qmp(R"({"execute":"qmp_capabilities"})").find("return") != std::string::npos) {
                return true;
            }
            problem = "the monitor did not greet";
            return false;
        }
        ::close(monitor_);
        monitor_ = -1;
        nap();
    }
    problem = "the monitor's socket never came";
    return false;
}

// Sends `command` (nothing for the greeting) and returns the first line of reply that is not
// an event.
std::string QemuGuest::qmp(const std::string& command) {
    if (monitor_ < 0) {
        return {};
    }
    if (!command.empty()) {
        const std::string line = command + "\n";
        // With MSG_NOSIGNAL a dead emulator makes send() fail; otherwise SIGPIPE would end the
        // test process.
        if (::send(monitor_, line.data(), line.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(line.size())) {
            return {};
        }
    }
    // A recv may bring half a line or several, so bytes wait in pending_ until a newline completes
    // one. If an event line and a reply line arrive together, the first is dropped and the second
    // returned.
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.find("\"event\"") == std::string::npos) {
                return line;
            }
            continue;
        }
        pollfd entry{monitor_, POLLIN, 0};
        char buffer[4096];
        if (::poll(&entry, 1, reply_patience_ms) <= 0) {
            // An empty string stands for a timeout or a closed connection; callers that look for
            // "return" in the reply then see a failure.
            return {};
        }
        const ssize_t got = ::recv(monitor_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return {};
        }
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

// Addresses are physical. The emulator itself writes the file and replies when done, so the dump
// can be read as soon as the reply is in. A refused command gives an empty vector, which callers
// notice by its size.
std::vector<uint8_t> QemuGuest::read(uint32_t address, uint32_t length) {
    const std::string file = folder_ + "/memory.dump";
    const nlohmann::json command = {
        {"execute", "pmemsave"},
        {"arguments", {{"val", address}, {"size", length}, {"filename", file}}}};
    if (qmp(command.dump()).find("return") == std::string::npos) {
        return {};
    }
    std::vector<uint8_t> bytes = read_file(file);
    ::unlink(file.c_str());
    return bytes;
}

std::vector<uint8_t> QemuGuest::memory() {
    return read(0, 0x100000);
}

// The reply is the whole JSON line, with the command's text inside its "return" value.
std::string QemuGuest::human(const std::string& command) {
    const nlohmann::json line = {{"execute", "human-monitor-command"},
                                 {"arguments", {{"command-line", command}}}};
    return qmp(line.dump());
}

// Only the guest built without paging reads keys, and after 'i' it has left that loop, so an order
// sent in either state runs out of time and gives false.
bool QemuGuest::order(char key) {
    const nlohmann::json line = {
        {"execute", "send-key"},
        {"arguments", {{"keys", {{{"type", "qcode"}, {"data", std::string(1, key)}}}}}}};
    if (qmp(line.dump()).find("return") == std::string::npos) {
        return false;
    }
    // These are the codes the guest compares with: 0x32 for 'm', 0x25 for 'k', 0x17 for 'i'. The
    // key's release arrives as another code (0xB2 for 'm'), which the guest ignores.
    const uint8_t scan_code = key == 'm' ? 0x32 : key == 'k' ? 0x25 : 0x17;
    for (int waited = 0; waited < reply_patience_ms; waited += 20) {
        const std::vector<uint8_t> taken = read(heartbeat + 4, 1);
        // For 'm' and 'k' the guest stores the code after its work, so the change is complete once
        // it shows; for 'i' it stores it just before the jump.
        if (taken.size() == 1 && taken[0] == scan_code) {
            return true;
        }
        nap();
    }
    return false;
}

bool QemuGuest::runs_on() {
    // The last argument turns off exceptions, so an empty or broken reply becomes a value that is
    // not an object and gives false below.
    const nlohmann::json status =
        nlohmann::json::parse(qmp(R"({"execute":"query-status"})"), nullptr, false);
    if (!status.is_object() || !status.contains("return") ||
        status["return"].value("running", false) != true) {
        return false;
    }
    const std::vector<uint8_t> first = read(heartbeat, 2);
    for (int waited = 0; waited < reply_patience_ms; waited += 20) {
        const std::vector<uint8_t> now = read(heartbeat, 2);
        // Any difference counts, not just a larger number, since the 16-bit counter wraps from
        // 0xFFFF to 0. The size check keeps a failed read from passing as a change.
        if (now.size() == 2 && now != first) {
            return true;
        }
        nap();
    }
    return false;
}

}  // namespace kormix::testing
