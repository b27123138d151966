#pragma once

#include <memory>
#include <string>

#include "memory/byte_stream.h"
#include "memory/stub_address.h"

namespace kormix {

// A connection to a running PC's debugger stub at `address`, made within `timeout_ms`: a TCP
// connection (tcp::PORT to this machine's loopback address) or a socket in the file system.
// Only a connection is made, never a listening socket. None, with `problem` saying why in a few
// words, when it cannot be made.
std::unique_ptr<ByteStream> connect_stub(const StubAddress& address, int timeout_ms,
                                         std::string& problem);

}  // namespace kormix
