/*
 * Runs parse_stub_address over a table of texts, one row for each accepted form or refusal. An
 * accepted text is checked for the parts it was split into, a refused one for the message left in
 * the problem string.
 */
#include "memory/stub_address.h"

#include <gtest/gtest.h>

namespace kormix {
namespace {

TEST(StubAddress, TakesTheEmulatorsFormsAndRefusesTheRestWithTheReason) {
    // In a refused row kind, host_or_path and port are only fillers: the loop moves on before
    // comparing them.
    struct Case {
        const char* text;
        bool taken;
        StubAddress::Kind kind;
        const char* host_or_path;
        unsigned port;
        const char* why;  // a part of the refusal
    };
    using K = StubAddress::Kind;
    // The port's bounds are tried from both sides: 1 and 65535 pass, 0 and 65536 do not. "tcp::1"
    // is an empty host with port 1, and a comma alone may belong to a path, as in "relative,name".
    const Case cases[] = {
        {"tcp:127.0.0.1:1234", true, K::tcp, "127.0.0.1", 1234, ""},
        {"tcp::1", true, K::tcp, "", 1, ""},
        {"tcp:localhost:65535", true, K::tcp, "localhost", 65535, ""},
        {"tcp:[::1]:4444", true, K::tcp, "::1", 4444, ""},
        {"unix:/tmp/pc.sock", true, K::unix_socket, "/tmp/pc.sock", 0, ""},
        {"unix:relative,name", true, K::unix_socket, "relative,name", 0, ""},
        {"unix:", false, K::tcp, "", 0, "no socket is named"},
        {"unix:/tmp/pc.sock,server=on,wait=off", false, K::tcp, "", 0, "the emulator's"},
        {"tcp::1234,server", false, K::tcp, "", 0, "the emulator's"},
        {"tcp::0", false, K::tcp, "", 0, "1 to 65535"},
        {"tcp::65536", false, K::tcp, "", 0, "1 to 65535"},
        {"tcp::12a", false, K::tcp, "", 0, "1 to 65535"},
        {"tcp::", false, K::tcp, "", 0, "1 to 65535"},
        {"tcp:1234", false, K::tcp, "", 0, "no port is given"},
        {"tcp:::1:4444", false, K::tcp, "", 0, "in brackets"},
        {"tcp:[::1:4444", false, K::tcp, "", 0, "in brackets"},
        {"tcp:pc.example.org:1234", false, K::tcp, "", 0, "no name is looked up"},
        {"1234", false, K::tcp, "", 0, "not the address of a stub, which is tcp:HOST:PORT"},
        {"udp::1234", false, K::tcp, "", 0, "tcp:HOST:PORT, tcp::PORT or unix:PATH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        const std::optional<StubAddress> address = parse_stub_address(c.text, problem);
        // A mismatch ends the whole test here, so an empty address is never dereferenced below.
        ASSERT_EQ(address.has_value(), c.taken) << problem;
        if (!c.taken) {
            EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
            // The refusal must also quote the text whole.
            EXPECT_NE(problem.find(c.text), std::string::npos) << problem;
            continue;
        }
        EXPECT_EQ(address->kind, c.kind);
        EXPECT_EQ(address->kind == K::tcp ? address->host : address->path, c.host_or_path);
        // A unix socket has port 0.
        EXPECT_EQ(address->port, c.port);
        // The text stays as given: "tcp:[::1]:4444" keeps the prefix and brackets that its host
        // "::1" has lost.
        EXPECT_EQ(address->text, c.text);
    }
}

}  // namespace
}  // namespace kormix
