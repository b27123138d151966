#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace kormix::testing {

// Standard input closed for as long as it lives, as a run started with `<&-` has it, so that the
// next descriptor the code under test opens is 0; given back afterwards.
class ClosedStandardInput {
public:
    ClosedStandardInput() : saved_(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)) {
        ::close(STDIN_FILENO);
    }
    ~ClosedStandardInput() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
    }
    ClosedStandardInput(const ClosedStandardInput&) = delete;
    ClosedStandardInput& operator=(const ClosedStandardInput&) = delete;

private:
    int saved_;
};

}  // namespace kormix::testing
