#pragma once

#include <optional>
#include <string>

namespace kormix {

// Where a running PC's debugger stub is reached, in the emulator's own forms: tcp:HOST:PORT
// (HOST an IPv4 address, an IPv6 one in brackets, or localhost: no name is looked up), tcp::PORT
// for this machine, and unix:PATH for a socket in the file system.
struct StubAddress {
    enum class Kind { tcp, unix_socket };
    Kind kind = Kind::tcp;
    std::string host;  // the address's digits, "localhost", or empty for this machine
    unsigned port = 0;
    std::string path;
    std::string text;  // as given, for messages
};

// The address `text` stands for; none, with `problem` saying why, when it is none of the forms.
std::optional<StubAddress> parse_stub_address(const std::string& text, std::string& problem);

}  // namespace kormix
