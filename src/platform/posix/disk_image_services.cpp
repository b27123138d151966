#include "platform/disk_image_services.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/posix_io.h"

extern char** environ;

namespace kormix {

namespace {

// Open file description locks, QEMU's, where the system has them; the older per-process locks
// otherwise, which QEMU takes there instead.
#if defined(F_OFD_GETLK)
constexpr int get_lock = F_OFD_GETLK;
#else
constexpr int get_lock = F_GETLK;
#endif

ImageHold hold_of(const std::string& path) {
    const int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        return ImageHold::unknown;
    }
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    asked.l_start = 0;
    asked.l_len = 0;  // the whole file: any lock of another shows
    const int got = ::fcntl(fd, get_lock, &asked);
    ::close(fd);
    if (got != 0) {
        return ImageHold::unknown;
    }
    // Where flock is made of byte-range locks (NFS), this program's own lock shows as one of
    // this process.
    if (asked.l_type == F_UNLCK || asked.l_pid == ::getpid()) {
        return ImageHold::free;
    }
    return ImageHold::held;
}

#if defined(KORMIX_DISK_SERVER)

// The server program: beside this one (a build's folder), or where an installation puts it.
std::string server_path() {
    std::vector<char> self(4096);
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(self.data(), static_cast<size_t>(length));
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    for (const std::string& candidate :
         {folder + KORMIX_DISK_SERVER, folder + "../libexec/kormix-install/" KORMIX_DISK_SERVER}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

void put_number(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t number_at(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

// The disk the server serves, one request at a time over a socket: a letter, the offset and the
// length; then the bytes of a write. The answer is a status byte and an error number, then the
// bytes of a read. The server ends once its socket closes, and qemu-nbd with it.
class ServedDisk : public ByteDevice {
public:
    ServedDisk(int socket, pid_t server) : socket_(socket), server_(server) {}
    ~ServedDisk() override {
        ::close(socket_);
        int status = 0;
        retry_interrupted([&] { return ::waitpid(server_, &status, 0); });
    }

    uint64_t size() const override { return size_; }
    void set_size(uint64_t size) { size_ = size; }

    bool read_at(uint64_t offset, uint8_t* buffer, size_t length) override {
        return within(offset, length) && ask('R', offset, nullptr, length) &&
               receive(buffer, length);
    }

    bool write_at(uint64_t offset, const uint8_t* buffer, size_t length) override {
        return within(offset, length) && ask('W', offset, buffer, length);
    }

    bool flush() override { return ask('F', 0, nullptr, 0); }

private:
    bool ask(char what, uint64_t offset, const uint8_t* bytes, size_t length) {
        uint8_t request[13];
        request[0] = static_cast<uint8_t>(what);
        put_number(request + 1, offset, 8);
        put_number(request + 9, length, 4);
        uint8_t answer[5];
        if (!send(request, sizeof request) || (bytes != nullptr && !send(bytes, length)) ||
            !receive(answer, sizeof answer)) {
            return false;
        }
        if (answer[0] != 0) {
            error_ = static_cast<int>(number_at(answer + 1, 4));
            error_ = error_ != 0 ? error_ : EIO;
            return false;
        }
        return true;
    }

    bool send(const uint8_t* bytes, size_t length) {
        while (length > 0) {
            const ssize_t put =
                retry_interrupted([&] { return ::send(socket_, bytes, length, MSG_NOSIGNAL); });
            if (put <= 0) {
                error_ = put < 0 ? errno : EIO;
                return false;
            }
            bytes += put;
            length -= static_cast<size_t>(put);
        }
        return true;
    }

    bool receive(uint8_t* bytes, size_t length) {
        while (length > 0) {
            const ssize_t got =
                retry_interrupted([&] { return ::recv(socket_, bytes, length, 0); });
            if (got <= 0) {
                error_ = got < 0 ? errno : EIO;  // the server ended
                return false;
            }
            bytes += got;
            length -= static_cast<size_t>(got);
        }
        return true;
    }

    int socket_;
    pid_t server_;
    uint64_t size_ = 0;
};

std::unique_ptr<ByteDevice> open_served_disk(const std::string& path, const std::string& format,
                                             bool writable, std::string& problem) {
    const std::string server = server_path();
    if (server.empty()) {
        problem = std::string("its server, ") + KORMIX_DISK_SERVER +
                  ", is neither beside this program nor in ../libexec/kormix-install/";
        return nullptr;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        problem = std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // In a process group of its own, so that a Ctrl-C at the terminal, which this program may
    // hold off while it saves, does not end the server in the middle of the save; with no
    // signal blocked and the usual actions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> words{server, format, writable ? "rw" : "ro", path};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, server.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        problem = server + ": " + std::strerror(spawned);
        return nullptr;
    }
    // The server's first answer: 0 and the disk's size, or 1 and what went wrong, to its end.
    auto disk = std::make_unique<ServedDisk>(ends[0], pid);
    std::string answer;
    char piece[512];
    ssize_t got = 0;
    while ((answer.empty() || answer[0] != 0 || answer.size() < 9) &&
           (got = retry_interrupted([&] { return ::recv(ends[0], piece, sizeof piece, 0); })) > 0) {
        answer.append(piece, static_cast<size_t>(got));
    }
    if (answer.size() < 9 || answer[0] != 0) {
        problem = answer.size() > 1 && answer[0] == 1 ? answer.substr(1)
                                                      : "its server ended before it served it";
        return nullptr;
    }
    disk->set_size(number_at(reinterpret_cast<const uint8_t*>(answer.data()) + 1, 8));
    return disk;
}

#endif

}  // namespace

ImageServices image_services() {
    ImageServices services;
    services.holder = hold_of;
#if defined(KORMIX_DISK_SERVER)
    services.open_container = open_served_disk;
#endif
    return services;
}

}  // namespace kormix
