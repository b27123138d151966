#include "platform/windows/stub_socket.h"

// winsock2.h first: afunix.h builds on its types and includes nothing itself.
// clang-format off
#include <winsock2.h>
#include <afunix.h>
#include <windows.h>
#include <ws2tcpip.h>
// clang-format on

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace kormix {

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Winsock's error numbers in the system's words.
std::string error_text(int error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length)
                                                         : "error " + std::to_string(error);
    if (text != nullptr) {
        ::LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// Winsock is started once, for the life of the program.
bool winsock_started(std::string& problem) {
    static const int status = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (status != 0) {
        problem = error_text(status);
        return false;
    }
    return true;
}

// Waits for `events` on `socket` until `deadline`: 1 when they came, 0 at the deadline, -1 on
// error.
int wait_for(SOCKET socket, short events, Clock::time_point deadline) {
    WSAPOLLFD entry{};
    entry.fd = socket;
    entry.events = events;
    const int ready = ::WSAPoll(&entry, 1, milliseconds_left(deadline));
    if (ready > 0 && (entry.revents & (POLLERR | POLLHUP)) != 0 && (entry.revents & events) == 0) {
        return -1;
    }
    return ready;
}

class SocketStream : public ByteStream {
public:
    explicit SocketStream(SOCKET socket) : socket_(socket) {}
    ~SocketStream() override { ::closesocket(socket_); }
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    Got read(uint8_t* buffer, size_t capacity, int timeout_ms, size_t& count,
             std::string& problem) override {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const int ready = wait_for(socket_, POLLRDNORM, deadline);
            if (ready == 0) {
                return Got::timed_out;
            }
            const int got = ::recv(socket_, reinterpret_cast<char*>(buffer),
                                   static_cast<int>(capacity > 65536 ? 65536 : capacity), 0);
            if (got > 0) {
                count = static_cast<size_t>(got);
                return Got::bytes;
            }
            if (got == 0) {
                return Got::closed;
            }
            const int error = ::WSAGetLastError();
            if (error != WSAEWOULDBLOCK) {
                problem = error_text(error);
                return error == WSAECONNRESET ? Got::closed : Got::failed;
            }
        }
    }

    bool write(const uint8_t* bytes, size_t length, int timeout_ms, std::string& problem) override {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        size_t done = 0;
        while (done < length) {
            const size_t part = length - done > 65536 ? 65536 : length - done;
            const int put = ::send(socket_, reinterpret_cast<const char*>(bytes + done),
                                   static_cast<int>(part), 0);
            if (put > 0) {
                done += static_cast<size_t>(put);
                continue;
            }
            const int error = ::WSAGetLastError();
            if (put < 0 && error != WSAEWOULDBLOCK) {
                problem = error_text(error);
                return false;
            }
            const int ready = wait_for(socket_, POLLWRNORM, deadline);
            if (ready <= 0) {
                problem = ready == 0 ? "it takes nothing more in" : error_text(::WSAGetLastError());
                return false;
            }
        }
        return true;
    }

private:
    SOCKET socket_;
};

// A socket of `family` that does not block (every wait is a poll with a deadline) and is not
// inherited by programs started later.
SOCKET new_socket(int family) {
    const SOCKET socket =
        ::WSASocketW(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket != INVALID_SOCKET) {
        u_long on = 1;
        ::ioctlsocket(socket, FIONBIO, &on);
    }
    return socket;
}

// Connects `socket` to `address` by `deadline`; 0, or Winsock's error number.
int connect_by(SOCKET socket, const sockaddr* address, int length, Clock::time_point deadline) {
    if (::connect(socket, address, length) == 0) {
        return 0;
    }
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
        return error;
    }
    const int ready = wait_for(socket, POLLWRNORM, deadline);
    if (ready == 0) {
        return WSAETIMEDOUT;
    }
    int failure = 0;
    int size = sizeof failure;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0) {
        return ::WSAGetLastError();
    }
    return ready < 0 && failure == 0 ? WSAECONNREFUSED : failure;
}

std::unique_ptr<ByteStream> connect_unix(const std::string& path, Clock::time_point deadline,
                                         std::string& problem) {
    // Windows 10 and later have sockets in the file system too.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem = "the socket's path is longer than the " +
                  std::to_string(sizeof address.sun_path - 1) + " bytes a socket's name can have";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const SOCKET socket = new_socket(AF_UNIX);
    if (socket == INVALID_SOCKET) {
        const int error = ::WSAGetLastError();
        problem = error == WSAEAFNOSUPPORT
                      ? "this Windows has no sockets in the file system (Windows 10 and later do)"
                      : error_text(error);
        return nullptr;
    }
    const int error = connect_by(socket, reinterpret_cast<const sockaddr*>(&address),
                                 static_cast<int>(sizeof address), deadline);
    if (error != 0) {
        ::closesocket(socket);
        problem = error_text(error);
        return nullptr;
    }
    return std::make_unique<SocketStream>(socket);
}

std::unique_ptr<ByteStream> connect_tcp(const StubAddress& stub, Clock::time_point deadline,
                                        std::string& problem) {
    std::vector<sockaddr_storage> addresses;
    const auto add = [&](int family, const char* host) {
        sockaddr_storage address{};
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_port = ::htons(static_cast<u_short>(stub.port));
            if (::inet_pton(AF_INET, host, &v4->sin_addr) != 1) {
                return;
            }
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = ::htons(static_cast<u_short>(stub.port));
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
        const SOCKET socket = new_socket(address.ss_family);
        if (socket == INVALID_SOCKET) {
            error = ::WSAGetLastError();
            continue;
        }
        const int length = static_cast<int>(address.ss_family == AF_INET ? sizeof(sockaddr_in)
                                                                         : sizeof(sockaddr_in6));
        error = connect_by(socket, reinterpret_cast<const sockaddr*>(&address), length, deadline);
        if (error != 0) {
            ::closesocket(socket);
            continue;
        }
        // Each request is a small packet that waits for its reply.
        const BOOL on = TRUE;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on);
        return std::make_unique<SocketStream>(socket);
    }
    problem = error_text(error);
    return nullptr;
}

}  // namespace

std::unique_ptr<ByteStream> connect_stub(const StubAddress& address, int timeout_ms,
                                         std::string& problem) {
    if (!winsock_started(problem)) {
        return nullptr;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return address.kind == StubAddress::Kind::unix_socket
               ? connect_unix(address.path, deadline, problem)
               : connect_tcp(address, deadline, problem);
}

}  // namespace kormix
