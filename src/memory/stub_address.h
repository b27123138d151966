#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The addresses a tcp: stub is tried at, in order: this machine's loopback where it names none
// or localhost (IPv4's first), else its host as an IPv4 and as an IPv6 address, whichever it
// reads as (no name is looked up). Each platform's socket calls read them.
struct StubCandidate {
    bool ipv6 = false;
    std::string host;
};
std::vector<StubCandidate> stub_candidates(const StubAddress& stub);

// What to say of a tcp: stub none of whose candidates reads as an address.
std::string no_address_problem(const StubAddress& stub);

}  // namespace kormix
