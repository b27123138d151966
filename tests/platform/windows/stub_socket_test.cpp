// The Winsock connection to a stub, against a TCP socket the test listens on: bytes both ways, a
// silence that is a time-out, a close, and the reason where nothing listens.
#include "platform/windows/stub_socket.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

namespace kormix {
namespace {

StubAddress address_of(const std::string& text) {
    std::string problem;
    return *parse_stub_address(text, problem);
}

TEST(StubSocket, CarriesBytesBothWaysTimesOutOnSilenceAndTellsAClose) {
    // The program starts Winsock at its first connection; the test's own socket needs it first.
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(::ntohs(address.sin_port));

    std::string problem;
    std::unique_ptr<ByteStream> stream = connect_stub(address_of("tcp::" + port), 3000, problem);
    ASSERT_TRUE(stream) << problem;
    const SOCKET peer = ::accept(listening, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);

    uint8_t buffer[64];
    size_t count = 0;
    EXPECT_EQ(stream->read(buffer, sizeof buffer, 20, count, problem), ByteStream::Got::timed_out);
    ASSERT_EQ(::send(peer, "$OK#9a", 6, 0), 6);
    ASSERT_EQ(stream->read(buffer, sizeof buffer, 3000, count, problem), ByteStream::Got::bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "$OK#9a");
    ASSERT_TRUE(stream->write(reinterpret_cast<const uint8_t*>("+"), 1, 3000, problem));
    char got = 0;
    ASSERT_EQ(::recv(peer, &got, 1, 0), 1);
    EXPECT_EQ(got, '+');
    ::closesocket(peer);
    EXPECT_EQ(stream->read(buffer, sizeof buffer, 3000, count, problem), ByteStream::Got::closed);
    ::closesocket(listening);
}

TEST(StubSocket, SaysWhyNoConnectionCanBeMade) {
    for (const char* text : {"tcp:127.0.0.1:1", "unix:C:\\no\\such\\folder\\pc.sock"}) {
        SCOPED_TRACE(text);
        std::string problem;
        EXPECT_EQ(connect_stub(address_of(text), 3000, problem), nullptr);
        EXPECT_FALSE(problem.empty());
    }
}

}  // namespace
}  // namespace kormix
