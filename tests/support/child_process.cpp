/*
 * Starts a program as a child of the test, on pipes or a terminal, exchanges bytes with it and
 * collects its exit status within a time limit. Both start methods fork; the child branch enters
 * exec_in and does not come back, while the parent keeps the process number and, with pipes, its
 * two ends. Reads gather in output_, which the marker search scans. wait_for_exit clears pid_,
 * which tells the destructor that nothing is left to kill.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "support/host_guard.h"

namespace kormix::testing {

namespace {

// Long enough for a loaded machine, short enough that a hang fails the test rather than the run.
constexpr int patience_ms = 20000;

// The child starts with the termination signals at their defaults, whatever the test runner
// was given, except those the test asks to be ignored.
[[noreturn]] void exec_in(const char* program, const std::string& folder,
                          const ChildProcess& child) {
    const std::vector<int>& ignored = child.ignored_signals;
    sigset_t unblocked;
    sigemptyset(&unblocked);
    // Ignored signals and the blocked set both survive execv, so each has to be reset here.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(signal, SIG_DFL);
        sigaddset(&unblocked, signal);
    }
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    for (const int signal : ignored) {
        ::signal(signal, SIG_IGN);
    }
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(126);
    }
    bound_file_sizes();
    for (const auto& [name, value] : child.environment) {
        if (value != nullptr) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // The folder has been entered by now, so a relative error_file lands in it.
    if (!child.error_file.empty()) {
        const int err = ::open(child.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(124);
        }
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), child.arguments.begin(), child.arguments.end());
    std::vector<char*> argv;
    // Pointers are taken once words is complete, since a growing vector would move the strings.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_fd_ >= 0) {
        ::close(output_fd_);
    }
    // A pid_ of -1 must not reach kill, where it means every process the test may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildProcess::start_with_pipes(const char* program, const std::string& folder) {
    int in[2];
    int out[2];
    // Close-on-exec drops the original pipe ends in the child, while the copies made by dup2 stay
    // open. Without it the child would hold in[1] itself and never see the end of its input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    if (nonblocking_input) {
        ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        exec_in(program, folder, *this);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent's out[1] is closed by now; left open, it would keep reads from reaching the end
    // of the output.
    input_ = in[1];
    output_fd_ = out[0];
    return pid_ > 0;
}

bool ChildProcess::start_on_terminal(const char* program, const std::string& folder,
                                     const std::string& slave_name) {
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        // The first terminal a session leader opens becomes its controlling terminal.
        const int fd = ::open(slave_name.c_str(), O_RDWR);
        if (fd < 0) {
            ::_exit(125);
        }
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        exec_in(program, folder, *this);
    }
    // input_ and output_fd_ stay -1 here, so readers must be given the terminal's descriptor and
    // send_input does nothing.
    return pid_ > 0;
}

bool ChildProcess::read_some(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    // The patience is for each read, not the whole exchange. A timeout, an error and the end of
    // output all give false.
    if (::poll(&waiting, 1, patience_ms) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<size_t>(got));
    return true;
}

bool ChildProcess::read_until(const std::string& marker, int fd) {
    const int from = fd >= 0 ? fd : output_fd_;
    // The search covers all output so far, so a marker split between reads is found and one
    // already seen returns at once.
    while (output_.find(marker) == std::string::npos) {
        if (!read_some(from)) {
            return false;
        }
    }
    return true;
}

void ChildProcess::read_to_end(int fd) {
    const int from = fd >= 0 ? fd : output_fd_;
    while (read_some(from)) {
    }
}

void ChildProcess::send_input(const std::string& bytes) {
    if (input_ < 0) {
        return;
    }
    // A child that has ended already makes the write fail with EPIPE; the test goes on to say
    // so rather than die of SIGPIPE.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const ssize_t put = ::write(input_, bytes.data(), bytes.size());
    // The blocked SIGPIPE is still pending; a wait of zero time takes it away before the old mask
    // would let it through.
    if (put < 0 && errno == EPIPE) {
        const timespec now{};
        ::sigtimedwait(&pipe_signal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (put < 0) {
        ::close(input_);
        input_ = -1;
    }
}

void ChildProcess::signal(int number) {
    ::kill(pid_, number);
}

int ChildProcess::wait_for_exit() {
    int status = 0;
    const bool ended = wait_for_child(pid_, status, "the program under test", patience_ms);
    // Once reaped, the number can pass to another process, so the destructor must not kill it.
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool wait_for_child(pid_t pid, int& status, const std::string& what, int patience_ms,
                    bool or_stop) {
    // Short naps first, so that a quick child costs little; never more than 10 ms at a time.
    int nap_us = 100;
    for (long waited_us = 0; waited_us < patience_ms * 1000L; waited_us += nap_us) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG | (or_stop ? WUNTRACED : 0));
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for " << what << " (process " << pid
                          << "): " << std::strerror(errno);
            return false;
        }
        ::usleep(static_cast<useconds_t>(nap_us));
        // Naps run 100, 200, 400 and so on to 6400 us, then 10000, as the next doubling to 12800
        // is capped.
        nap_us = std::min(nap_us * 2, 10000);
    }
    ::kill(pid, SIGKILL);
    // A killed child stays a zombie until it is waited for, so it is reaped here too.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ADD_FAILURE() << what << " (process " << pid << ") did not "
                  << (or_stop ? "stop or end" : "end") << " within " << patience_ms / 1000
                  << " s, and was killed";
    return false;
}

}  // namespace kormix::testing
