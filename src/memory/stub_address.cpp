#include "memory/stub_address.h"

namespace kormix {

namespace {

constexpr const char* forms = "tcp:HOST:PORT, tcp::PORT or unix:PATH";
constexpr const char* emulator_options =
    "the options after the comma are the emulator's, for its -gdb option; here the address "
    "alone";

// Whether `path` carries the emulator's own socket options (",server=on,wait=off"), as copied from
// its command line; a client that connected to such a name would find nothing there.
bool has_emulator_options(const std::string& path) {
    for (size_t comma = path.find(','); comma != std::string::npos;
         comma = path.find(',', comma + 1)) {
        for (const char* option : {"server", "wait", "nowait", "reconnect", "telnet", "nodelay"}) {
            const std::string name(option);
            if (path.compare(comma + 1, name.size(), name) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool parse_port(const std::string& digits, unsigned& port) {
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    port = static_cast<unsigned>(std::stoul(digits));
    return port >= 1 && port <= 65535;
}

}  // namespace

std::optional<StubAddress> parse_stub_address(const std::string& text, std::string& problem) {
    StubAddress address;
    address.text = text;
    if (text.rfind("unix:", 0) == 0) {
        address.kind = StubAddress::Kind::unix_socket;
        address.path = text.substr(5);
        if (address.path.empty()) {
            problem = "'" + text + "' names no socket: unix:PATH";
            return std::nullopt;
        }
        if (has_emulator_options(address.path)) {
            problem = "'" + text + "': " + emulator_options;
            return std::nullopt;
        }
        return address;
    }
    if (text.rfind("tcp:", 0) != 0) {
        problem = "'" + text + "' is not an address of a stub: " + forms;
        return std::nullopt;
    }
    const std::string rest = text.substr(4);
    size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':' ||
            close == 1) {
            problem = "'" + text + "': an IPv6 address is written in brackets, tcp:[ADDRESS]:PORT";
            return std::nullopt;
        }
        address.host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.find(':');
        if (colon == std::string::npos) {
            problem = "'" + text + "' has no port: " + forms;
            return std::nullopt;
        }
        address.host = rest.substr(0, colon);
        if (rest.find(':', colon + 1) != std::string::npos) {
            problem = "'" + text + "': an IPv6 address is written in brackets, tcp:[ADDRESS]:PORT";
            return std::nullopt;
        }
    }
    // No name is looked up: a look-up can take far longer than any time limit here, and its
    // answer is only as good as the resolver. The address, or this machine's own name.
    const bool numeric_v4 =
        !address.host.empty() && address.host.find_first_not_of("0123456789.") == std::string::npos;
    const bool numeric_v6 =
        address.host.find(':') != std::string::npos &&
        address.host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
    if (!address.host.empty() && address.host != "localhost" && !numeric_v4 && !numeric_v6) {
        problem = "'" + text +
                  "': the host is given by its address (127.0.0.1, [::1]) or as "
                  "localhost, since no name is looked up";
        return std::nullopt;
    }
    const std::string port = rest.substr(colon + 1);
    if (port.find(',') != std::string::npos) {
        problem = "'" + text + "': " + emulator_options;
        return std::nullopt;
    }
    if (!parse_port(port, address.port)) {
        problem = "'" + text + "': the port is a number from 1 to 65535, not '" + port + "'";
        return std::nullopt;
    }
    return address;
}

}  // namespace kormix
