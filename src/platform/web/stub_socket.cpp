#include "platform/stub_socket.h"

namespace kormix {

std::unique_ptr<ByteStream> connect_stub(const StubAddress&, int, std::string& problem) {
    problem = "this edition runs in a browser page or under node, which cannot reach a running PC";
    return nullptr;
}

}  // namespace kormix
