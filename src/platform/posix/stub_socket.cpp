#include "platform/posix/stub_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/posix/posix_io.h"

namespace kormix {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int send_flags = MSG_NOSIGNAL;  // a stub that went away is an error, not a SIGPIPE
#else
constexpr int send_flags = 0;
#endif

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`: 1 when they came, 0 at the deadline, -1 on error.
int wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready;
    }
}

class SocketStream : public ByteStream {
public:
    explicit SocketStream(int fd) : fd_(fd) {}
    ~SocketStream() override { ::close(fd_); }
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    Got read(uint8_t* buffer, size_t capacity, int timeout_ms, size_t& count,
             std::string& problem) override {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const int ready = wait_for(fd_, POLLIN, deadline);
            if (ready == 0) {
                return Got::timed_out;
            }
            const ssize_t got =
                ready < 0 ? -1
                          : retry_interrupted([&] { return ::recv(fd_, buffer, capacity, 0); });
            if (got > 0) {
                count = static_cast<size_t>(got);
                return Got::bytes;
            }
            if (got == 0) {
                return Got::closed;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                problem = std::strerror(errno);
                return errno == ECONNRESET ? Got::closed : Got::failed;
            }
        }
    }

    bool write(const uint8_t* bytes, size_t length, int timeout_ms, std::string& problem) override {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        size_t done = 0;
        while (done < length) {
            const ssize_t put = retry_interrupted(
                [&] { return ::send(fd_, bytes + done, length - done, send_flags); });
            if (put > 0) {
                done += static_cast<size_t>(put);
                continue;
            }
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                problem = std::strerror(errno);
                return false;
            }
            const int ready = wait_for(fd_, POLLOUT, deadline);
            if (ready <= 0) {
                problem = ready == 0 ? "it takes nothing more in" : std::strerror(errno);
                return false;
            }
        }
        return true;
    }

private:
    int fd_;
};

// A socket of `family`, not blocking (every wait is a poll with a deadline) and not inherited.
int new_socket(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#ifdef SO_NOSIGPIPE
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
#endif
    return fd;
}

// Connects `fd` to `address` by `deadline`; 0, or the error number.
int connect_by(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    if (::connect(fd, address, length) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS && errno != EAGAIN && errno != EINTR) {
        return errno;
    }
    const int ready = wait_for(fd, POLLOUT, deadline);
    if (ready == 0) {
        return ETIMEDOUT;
    }
    if (ready < 0) {
        return errno;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

std::unique_ptr<ByteStream> connect_unix(const std::string& path, Clock::time_point deadline,
                                         std::string& problem) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem = "the socket's path is longer than the " +
                  std::to_string(sizeof address.sun_path - 1) + " bytes a socket's name can have";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = new_socket(AF_UNIX);
    if (fd < 0) {
        problem = std::strerror(errno);
        return nullptr;
    }
    const int error =
        connect_by(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, deadline);
    if (error != 0) {
        ::close(fd);
        problem = std::strerror(error);
        return nullptr;
    }
    return std::make_unique<SocketStream>(fd);
}

std::unique_ptr<ByteStream> connect_tcp(const StubAddress& stub, Clock::time_point deadline,
                                        std::string& problem) {
    std::vector<sockaddr_storage> addresses;
    const auto add = [&](int family, const char* host) {
        sockaddr_storage address{};
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<uint16_t>(stub.port));
            if (::inet_pton(AF_INET, host, &v4->sin_addr) != 1) {
                return;
            }
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<uint16_t>(stub.port));
            if (::inet_pton(AF_INET6, host, &v6->sin6_addr) != 1) {
                return;
            }
        }
        addresses.push_back(address);
    };
    for (const StubCandidate& candidate : stub_candidates(stub)) {
        add(candidate.ipv6 ? AF_INET6 : AF_INET, candidate.host.c_str());
    }
    if (addresses.empty()) {
        problem = no_address_problem(stub);
        return nullptr;
    }
    int error = 0;
    for (const sockaddr_storage& address : addresses) {
        const int fd = new_socket(address.ss_family);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const socklen_t length =
            address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        error = connect_by(fd, reinterpret_cast<const sockaddr*>(&address), length, deadline);
        if (error != 0) {
            ::close(fd);
            continue;
        }
        // Each request is a small packet that waits for its reply.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return std::make_unique<SocketStream>(fd);
    }
    problem = std::strerror(error);
    return nullptr;
}

}  // namespace

std::unique_ptr<ByteStream> connect_stub(const StubAddress& address, int timeout_ms,
                                         std::string& problem) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return address.kind == StubAddress::Kind::unix_socket
               ? connect_unix(address.path, deadline, problem)
               : connect_tcp(address, deadline, problem);
}

}  // namespace kormix
