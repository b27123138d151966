#include "memory/stub_address.h"

#include <cstring>

namespace kormix {

namespace {

constexpr const char* in_brackets = "an IPv6 address is written in brackets, tcp:[ADDRESS]:PORT";
constexpr const char* emulator_options =
    "the options after the comma are the emulator's, for its -gdb option; here the address alone";

// Whether `path` carries the emulator's own socket options (",server=on,wait=off"), as copied from
// its command line; a client that connected to such a name would find nothing there.
bool has_emulator_options(const std::string& path) {
    for (size_t comma = path.find(','); comma != std::string::npos;
         comma = path.find(',', comma + 1)) {
        for (const char* option : {"server", "wait", "nowait", "reconnect", "telnet", "nodelay"}) {
            if (path.compare(comma + 1, std::strlen(option), option) == 0) {
                return true;
            }
        }
    }
    return false;
}

// What is wrong with `text` as an address, or null when `address` holds it.
const char* parse(const std::string& text, StubAddress& address) {
    if (text.rfind("unix:", 0) == 0) {
        address.kind = StubAddress::Kind::unix_socket;
        address.path = text.substr(5);
        return address.path.empty()                 ? "no socket is named: unix:PATH"
               : has_emulator_options(address.path) ? emulator_options
                                                    : nullptr;
    }
    if (text.rfind("tcp:", 0) != 0) {
        return "not the address of a stub, which is tcp:HOST:PORT, tcp::PORT or unix:PATH";
    }
    const std::string rest = text.substr(4);
    size_t colon = rest.find(':');
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close == 1 || rest.compare(close + 1, 1, ":") != 0) {
            return in_brackets;
        }
        address.host = rest.substr(1, close - 1);
        colon = close + 1;
    } else if (colon == std::string::npos) {
        return "no port is given: tcp:HOST:PORT or tcp::PORT";
    } else if (rest.find(':', colon + 1) != std::string::npos) {
        return in_brackets;
    } else {
        address.host = rest.substr(0, colon);
    }
    // No name is looked up: a look-up can take far longer than any time limit here, and its
    // answer is only as good as the resolver. The address, or this machine's own name.
    const std::string& host = address.host;
    const bool v4 = !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
    const bool v6 = host.find(':') != std::string::npos &&
                    host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
    if (!host.empty() && host != "localhost" && !v4 && !v6) {
        return "the host is given by its address (127.0.0.1, [::1]) or as localhost, since no "
               "name is looked up";
    }
    const std::string port = rest.substr(colon + 1);
    if (port.find(',') != std::string::npos) {
        return emulator_options;
    }
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return "the port is a number from 1 to 65535";
    }
    address.port = static_cast<unsigned>(std::stoul(port));
    return address.port >= 1 && address.port <= 65535 ? nullptr
                                                      : "the port is a number from 1 to 65535";
}

}  // namespace

std::optional<StubAddress> parse_stub_address(const std::string& text, std::string& problem) {
    StubAddress address;
    address.text = text;
    if (const char* const why = parse(text, address)) {
        problem = "'" + text + "': " + why;
        return std::nullopt;
    }
    return address;
}

std::vector<StubCandidate> stub_candidates(const StubAddress& stub) {
    if (stub.host.empty() || stub.host == "localhost") {
        return {{false, "127.0.0.1"}, {true, "::1"}};
    }
    return {{false, stub.host}, {true, stub.host}};
}

std::string no_address_problem(const StubAddress& stub) {
    return "'" + stub.host + "' is not an IPv4 or IPv6 address";
}

}  // namespace kormix
