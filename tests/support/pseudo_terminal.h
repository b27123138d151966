#pragma once

#include <termios.h>

#include <string>

namespace kormix::testing {

// A pseudo-terminal pair: the test types at the master end, the code under test reads the slave
// end as its terminal.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& slave_name() const { return slave_name_; }

    // Sends bytes as if typed.
    void type(const std::string& keys) const;
    // The slave's mode now.
    termios mode() const;
    void close_master();
    void close_slave();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
};

// The parts of a terminal mode that a key wait touches, and that must come back unchanged.
bool same_mode(const termios& a, const termios& b);

}  // namespace kormix::testing
