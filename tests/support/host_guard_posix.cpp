// A POSIX host: the temporary folders of a test process that a termination signal ends are
// removed by the signal's handler, those of one killed outright by the next test process; and the
// files a test writes are capped in size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/host_guard.h"

namespace kormix::testing {

namespace {

// The folders this process has made and not yet removed, for a termination signal's handler to
// remove before the process ends. A fixed table: the handler may not allocate, and it reads only
// entries whose path is complete (a slot is marked used after its path is written).
constexpr int max_live_folders = 64;
struct LiveFolder {
    char path[4096];
    volatile sig_atomic_t used;
};
LiveFolder live_folders[max_live_folders];
pid_t folder_owner = 0;

const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes the folders with rm in a child of its own (fork and exec are safe in a handler, a
// recursive removal in this process is not), then lets the signal do what it would have done.
void remove_live_folders_and_end(int signal) {
    if (::getpid() == folder_owner) {
        const char* argv[max_live_folders + 4] = {"rm", "-rf", "--"};
        int count = 3;
        for (const LiveFolder& folder : live_folders) {
            if (folder.used != 0) {
                argv[count++] = folder.path;
            }
        }
        argv[count] = nullptr;
        if (count > 3) {
            const pid_t rm = ::fork();
            if (rm == 0) {
                ::execv("/bin/rm", const_cast<char* const*>(argv));
                ::_exit(127);
            }
            if (rm > 0) {
                ::waitpid(rm, nullptr, 0);
            }
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // acts as the handler returns
}

// Folders left by a test process that is gone (one killed by a time limit, say): their name
// holds the process number that made them.
void sweep_folders_of_ended_runs(const std::filesystem::path& base) {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(base, failed)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "kormix-";
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const size_t end = name.find('-', prefix.size());
        const std::string number = name.substr(prefix.size(), end - prefix.size());
        if (end == std::string::npos || number.empty() ||
            number.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const long pid = std::strtol(number.c_str(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

void take_termination_signals() {
    folder_owner = ::getpid();
    for (const int signal : cleanup_signals) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        // An ignored signal stays ignored (nohup), and a handler a test put there stays.
        if (now.sa_handler == SIG_DFL) {
            struct sigaction cleanup {};
            cleanup.sa_handler = remove_live_folders_and_end;
            sigemptyset(&cleanup.sa_mask);
            for (const int other : cleanup_signals) {
                sigaddset(&cleanup.sa_mask, other);
            }
            ::sigaction(signal, &cleanup, nullptr);
        }
    }
}

// Blocks the termination signals while the table changes.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : cleanup_signals) {
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace

namespace host_guard {

void prepare(const std::string& base) {
    if (folder_owner != ::getpid()) {
        sweep_folders_of_ended_runs(base);
        take_termination_signals();
        bound_file_sizes();  // for what the test writes in its own process too
    }
}

std::string prefix() {
    return "kormix-" + std::to_string(::getpid()) + "-";
}

void note(const std::string& folder) {
    SignalsHeld held;
    for (LiveFolder& slot : live_folders) {
        if (slot.used == 0 && folder.size() < sizeof slot.path) {
            std::memcpy(slot.path, folder.c_str(), folder.size() + 1);
            slot.used = 1;
            return;
        }
    }
}

void forget(const std::string& folder) {
    SignalsHeld held;
    for (LiveFolder& slot : live_folders) {
        if (slot.used != 0 && folder == slot.path) {
            slot.used = 0;
        }
    }
}

}  // namespace host_guard

void bound_file_sizes() {
    // Four times the largest file a test writes on purpose (a 64 MiB driver and its backup).
    constexpr rlim_t most = rlim_t{256} << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > most)) {
        limit.rlim_cur = most;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

}  // namespace kormix::testing
