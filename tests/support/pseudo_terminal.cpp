/*
 * Opens a master and slave terminal pair, feeds keys in at the master end and reads the slave's
 * mode, through two descriptors the object owns. The constructor stops without an error at the
 * first call that fails, so ok() has to be asked before the pair is used.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kormix::testing {

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only once it is granted and unlocked. On a failure slave_ stays -1,
    // which makes ok() false, and the destructor closes a master that did open.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        return;
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
        return;
    }
    slave_name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    close_slave();
    close_master();
}

void PseudoTerminal::type(const std::string& keys) const {
    // A terminal whose reader has stopped reading fills up; the typing then fails the test
    // rather than wait for ever.
    constexpr int patience_ms = 20000;
    size_t done = 0;
    while (done < keys.size()) {
        pollfd writable{master_, POLLOUT, 0};
        if (::poll(&writable, 1, patience_ms) <= 0) {
            ADD_FAILURE() << "the terminal took no more typing for " << patience_ms / 1000 << " s, "
                          << keys.size() - done << " bytes short";
            return;
        }
        // A write may take only part of the keys: 5 bytes taken out of 8 leave 3 for the next
        // turn, which waits for room afresh.
        const ssize_t put = ::write(master_, keys.data() + done, keys.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        done += static_cast<size_t>(put);
    }
}

termios PseudoTerminal::mode() const {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return mode;
}

void PseudoTerminal::close_master() {
    if (master_ >= 0) {
        ::close(master_);
        // The -1 makes a second close do nothing, so a test may close an end early and leave the
        // destructor to run as usual.
        master_ = -1;
    }
}

void PseudoTerminal::close_slave() {
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
}

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace kormix::testing
