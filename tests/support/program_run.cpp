/*
 * Starts a program as a child process by fork and exec, waits for it, and hands back its exit
 * status with what it wrote. Three files carry the streams: the parent fills "in" before the fork,
 * the child opens all three and puts them on descriptors 0, 1 and 2, and the parent reads "out"
 * and "err" after the wait.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/child_process.h"
#include "support/host_guard.h"

namespace kormix::testing {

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
    // argv points into the strings of `words`, so `words` must not grow or change between here and
    // the exec.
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
        // The exec comes after this chdir, so a relative program path is looked up from `folder`.
        // A step that fails here ends as status 127, the same as a failed exec.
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
    // A program that calls exit(3) gives 3; one ended by a signal gives -1.
    outcome.status = ended && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    outcome.out = read_text(out_path);
    outcome.err = read_text(err_path);
    return outcome;
}

}  // namespace kormix::testing
