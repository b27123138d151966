// The POSIX connection to a stub, against sockets the test holds: what a stub sends arrives, a
// silence is a time-out rather than a wait, and a stub that went away is an error, not a
// SIGPIPE that would end the program with the PC held.
#include "platform/posix/stub_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/program_run.h"

namespace kormix {
namespace {

struct Listening {
    explicit Listening(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 1) == 0;
    }
    ~Listening() { ::close(fd); }
    int fd;
    bool bound;
};

StubAddress address_of(const std::string& text) {
    std::string problem;
    return *parse_stub_address(text, problem);
}

TEST(StubSocket, CarriesBytesBothWaysTimesOutOnSilenceAndTellsAClose) {
    testing::TempFolder folder;
    Listening stub(folder.file("stub.sock"));
    ASSERT_TRUE(stub.bound);
    std::string problem;
    std::unique_ptr<ByteStream> stream =
        connect_stub(address_of("unix:" + folder.file("stub.sock")), 3000, problem);
    ASSERT_TRUE(stream) << problem;
    const int peer = ::accept(stub.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    uint8_t buffer[64];
    size_t count = 0;
    EXPECT_EQ(stream->read(buffer, sizeof buffer, 20, count, problem), ByteStream::Got::timed_out);
    ASSERT_EQ(::write(peer, "$OK#9a", 6), 6);
    ASSERT_EQ(stream->read(buffer, sizeof buffer, 3000, count, problem), ByteStream::Got::bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "$OK#9a");
    ASSERT_TRUE(stream->write(reinterpret_cast<const uint8_t*>("+"), 1, 3000, problem));
    char got = 0;
    ASSERT_EQ(::read(peer, &got, 1), 1);
    EXPECT_EQ(got, '+');

    ::close(peer);
    EXPECT_EQ(stream->read(buffer, sizeof buffer, 3000, count, problem), ByteStream::Got::closed);
    // Writes to the closed end fail, the second at the latest, and the process lives on.
    const uint8_t packet[] = {'$', '?', '#', '3', 'f'};
    const bool first = stream->write(packet, sizeof packet, 3000, problem);
    const bool second = stream->write(packet, sizeof packet, 3000, problem);
    EXPECT_FALSE(first && second);
    EXPECT_EQ(problem, std::strerror(EPIPE));
}

TEST(StubSocket, SaysWhyNoConnectionCanBeMade) {
    testing::TempFolder folder;
    const std::string long_path = folder.file(std::string(120, 'x'));
    struct Case {
        std::string address;
        std::string says;
    };
    const Case cases[] = {
        {"unix:" + folder.file("none.sock"), std::strerror(ENOENT)},
        {"unix:" + long_path, "longer than the 107 bytes a socket's name can have"},
        {"tcp:127.0.0.1:1", std::strerror(ECONNREFUSED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string problem;
        EXPECT_EQ(connect_stub(address_of(c.address), 3000, problem), nullptr);
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace kormix
