#include "support/program_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/child_process.h"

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

void note_live_folder(const std::string& path) {
    SignalsHeld held;
    for (LiveFolder& folder : live_folders) {
        if (folder.used == 0 && path.size() < sizeof folder.path) {
            std::memcpy(folder.path, path.c_str(), path.size() + 1);
            folder.used = 1;
            return;
        }
    }
}

}  // namespace

std::string make_temporary_folder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    if (folder_owner != ::getpid()) {
        sweep_folders_of_ended_runs(base);
        take_termination_signals();
        bound_file_sizes();  // for what the test writes in its own process too
    }
    std::string pattern = (base / ("kormix-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::string();
    }
    note_live_folder(pattern);
    return pattern;
}

void remove_folder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    SignalsHeld held;
    for (LiveFolder& slot : live_folders) {
        if (slot.used != 0 && folder == slot.path) {
            slot.used = 0;
        }
    }
}

TempFolder::TempFolder() : path_(make_temporary_folder()) {
    if (path_.empty()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
}

TempFolder::~TempFolder() {
    remove_folder(path_);
}

namespace {

std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ProgramOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::string& input,
                           const Environment& environment) {
    // The streams go through files in a folder of their own, so no pipe can fill up and block.
    TempFolder streams;
    const std::string in_path = streams.file("in");
    const std::string out_path = streams.file("out");
    const std::string err_path = streams.file("err");
    write_file(in_path, std::vector<uint8_t>(input.begin(), input.end()));

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (child == 0) {
        const int in = ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        bound_file_sizes();
        for (const auto& [name, value] : environment) {
            if (value != nullptr) {
                ::setenv(name.c_str(), value, 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wait_status = 0;
    const bool ended = wait_for_child(child, wait_status, program);
    ProgramOutcome outcome;
    outcome.status = ended && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    outcome.out = read_text(out_path);
    outcome.err = read_text(err_path);
    return outcome;
}

}  // namespace kormix::testing
