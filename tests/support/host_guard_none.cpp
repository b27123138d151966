// A host without termination signals to catch or a limit on file sizes (Windows): a folder is
// removed by the test that made it, and nothing else is kept.
#include "support/host_guard.h"

namespace kormix::testing {

namespace host_guard {

void prepare(const std::string&) {}

std::string prefix() {
    return "kormix-";
}

void note(const std::string&) {}
void forget(const std::string&) {}

}  // namespace host_guard

void bound_file_sizes() {}

}  // namespace kormix::testing
