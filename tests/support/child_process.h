#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/host_guard.h"
#include "support/temp_folder.h"

namespace kormix::testing {

// The installer program run as a child in a folder of its own, its standard input held open by
// the test so that it waits at its first prompt.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Standard input and output are pipes.
    bool start_with_pipes(const char* program, const std::string& folder);
    // Standard input and output are the terminal `slave_name`, which becomes the child's
    // controlling terminal in a session of its own.
    bool start_on_terminal(const char* program, const std::string& folder,
                           const std::string& slave_name);

    // Reads the child's output (from `fd`, or its output pipe) until `marker` has appeared;
    // false if the output ends first or nothing comes for a long while.
    bool read_until(const std::string& marker, int fd = -1);
    // Reads whatever more comes until the output ends.
    void read_to_end(int fd = -1);
    const std::string& output() const { return output_; }

    void send_input(const std::string& bytes);
    void signal(int number);
    // The exit status, or -1 if the child did not exit normally (or would not end).
    int wait_for_exit();
    pid_t pid() const { return pid_; }

    // Signals the child is started with ignored, as nohup or a background job leaves them.
    std::vector<int> ignored_signals;
    // The child's arguments after its name, and variables set (or, with a null value, removed)
    // in its environment.
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, const char*>> environment;
    // Where the child's standard error goes, when not to the test's own.
    std::string error_file;
    // With pipes: the child's standard input is non-blocking, as some callers leave it.
    bool nonblocking_input = false;

private:
    bool read_some(int fd);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    std::string output_;
};

// Waits for the child `pid` to end (or, with `or_stop`, to stop) and puts its status in `status`.
// A child that does neither within `patience_ms` is killed, and the test fails with a message
// that names `what`; then the result is false.
bool wait_for_child(pid_t pid, int& status, const std::string& what, int patience_ms = 60000,
                    bool or_stop = false);

}  // namespace kormix::testing
