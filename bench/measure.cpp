// Runs a command repeatedly with its standard input fed through a pipe and its standard output
// drained through another, and reports the median wall and CPU time, the peak resident set and
// how many bytes went each way. The input is made up as it is fed, so a line of hundreds of
// megabytes costs no memory here.
//
//   measure [--runs N] [--fresh SRC DST] [--against REFERENCE] INPUT... -- COMMAND [ARGS...]
//   INPUT:  --file PATH       the bytes of a file
//           --text TEXT       the text as given
//           --fill N CHAR     N times the first byte of CHAR
//           --repeat N TEXT   N times the text
//   --fresh copies SRC over DST before every run of each command, and flushes it to disk,
//           outside the timing.
//   --against runs REFERENCE (a command line, its words parted by spaces) on the same input after
//             each run of the command; it may be given more than once. The order goes round from
//             one run to the next, so that all of them see the same moments of a busy machine.
// Prints one line of key=value pairs for the command, and one for each reference in turn.
//
// The times are those of the timed runs. The peak resident set is that of one more run, started
// through a fresh copy of this harness that does nothing else: a process carries the peak of the
// memory it had before its exec, and a child made by a busy harness would report the harness's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Part {
    std::string text;  // what is repeated
    size_t times = 1;  // how often
};

// Hands out the parts in order, chunk by chunk.
class Feed {
public:
    explicit Feed(const std::vector<Part>& parts) : parts_(parts) {}

    // Fills up to `capacity` bytes; 0 when everything has been handed out.
    size_t next(char* buffer, size_t capacity) {
        size_t count = 0;
        while (count < capacity && part_ < parts_.size()) {
            const Part& part = parts_[part_];
            if (part.text.empty() || repeat_ == part.times) {
                ++part_;
                repeat_ = 0;
                offset_ = 0;
                continue;
            }
            const size_t take = std::min(capacity - count, part.text.size() - offset_);
            std::memcpy(buffer + count, part.text.data() + offset_, take);
            count += take;
            offset_ += take;
            if (offset_ == part.text.size()) {
                offset_ = 0;
                ++repeat_;
            }
        }
        return count;
    }

private:
    const std::vector<Part>& parts_;
    size_t part_ = 0;
    size_t repeat_ = 0;
    size_t offset_ = 0;
};

struct Outcome {
    double wall_ms = 0;
    double cpu_ms = 0;
    long max_rss_kib = 0;
    int status = -1;
    unsigned long long fed = 0;
    unsigned long long output = 0;
};

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(2);
}

// The copy is made durable here, outside the timing, so that the command's own flush to disk
// writes its own bytes only, as for a driver file that has long been on the disk.
bool copy_file(const std::string& from, const std::string& to) {
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in.good() || !out.good()) {
            return false;
        }
    }
    const int fd = open(to.c_str(), O_RDWR | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return synced;
}

// The harness started afresh to start the command: it forks while it is small, and tells the
// command's own peak resident set on descriptor 3.
int peak_of(char** command) {
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        close(3);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        fail("wait4");
    }
    dprintf(3, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome run_once(const std::vector<Part>& parts, char** command, bool peak = false) {
    int in[2];
    int out[2];
    int report[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
        (peak && pipe2(report, O_CLOEXEC) != 0)) {
        fail("pipe");
    }
    std::vector<char*> through = {const_cast<char*>("/proc/self/exe"),
                                  const_cast<char*>("--peak-of")};
    for (char** word = command; *word != nullptr; ++word) {
        through.push_back(*word);
    }
    through.push_back(nullptr);
    char** const started = peak ? through.data() : command;
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    Outcome outcome;

    // What fits the pipe goes in before the command starts, so a small input is waiting for it
    // in full, as when a file is piped in, and the feeding does not race with the start-up.
    Feed feed(parts);
    std::vector<char> chunk(1 << 16);
    size_t pending = 0;
    size_t pending_at = 0;
    int writer = in[1];
    int reader = out[0];
    auto feed_some = [&]() {
        if (pending == 0) {
            pending = feed.next(chunk.data(), chunk.size());
            pending_at = 0;
            if (pending == 0) {
                close(writer);
                writer = -1;
                return false;
            }
        }
        const ssize_t put = write(writer, chunk.data() + pending_at, pending);
        if (put > 0) {
            pending -= static_cast<size_t>(put);
            pending_at += static_cast<size_t>(put);
            outcome.fed += static_cast<unsigned long long>(put);
            return true;
        }
        if (put < 0 && errno != EAGAIN) {
            close(writer);  // the command stopped reading: the rest is not fed
            writer = -1;
        }
        return false;
    };
    while (writer >= 0 && feed_some()) {
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (peak) {
        posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    }
    const double start = now_ms();
    pid_t pid = 0;
    if (posix_spawnp(&pid, started[0], &actions, nullptr, started, environ) != 0) {
        fail(started[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (peak) {
        close(report[1]);
    }

    while (reader >= 0) {
        pollfd fds[2] = {{reader, POLLIN, 0}, {writer, POLLOUT, 0}};
        if (poll(fds, writer >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        if (fds[0].revents != 0) {
            char sink[1 << 16];
            const ssize_t got = read(reader, sink, sizeof sink);
            if (got > 0) {
                outcome.output += static_cast<unsigned long long>(got);
            } else if (got == 0 || errno != EAGAIN) {
                close(reader);
                reader = -1;
            }
        }
        if (writer >= 0 && fds[1].revents != 0) {
            feed_some();
        }
    }
    if (writer >= 0) {
        close(writer);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        fail("wait4");
    }
    outcome.wall_ms = now_ms() - start;
    outcome.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    outcome.max_rss_kib = usage.ru_maxrss;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (peak) {
        char text[32] = {};
        const ssize_t got = read(report[0], text, sizeof text - 1);
        close(report[0]);
        outcome.max_rss_kib = got > 0 ? std::atol(text) : -1;
    }
    return outcome;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: measure [--runs N] [--fresh SRC DST] [--file PATH | --text TEXT |"
                 " --fill N CHAR | --repeat N TEXT]... -- COMMAND [ARGS...]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--peak-of") == 0) {
        return peak_of(argv + 2);
    }
    signal(SIGPIPE, SIG_IGN);
    int runs = 1;
    std::string fresh_from;
    std::string fresh_to;
    std::vector<std::vector<std::string>> against;
    std::vector<Part> parts;
    int i = 1;
    auto argument = [&](int k) -> std::string {
        if (i + k >= argc) {
            usage();
        }
        return argv[i + k];
    };
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (option == "--runs") {
            runs = std::max(1, std::atoi(argument(1).c_str()));
            i += 1;
        } else if (option == "--fresh") {
            fresh_from = argument(1);
            fresh_to = argument(2);
            i += 2;
        } else if (option == "--against") {
            std::istringstream words(argument(1));
            against.emplace_back(std::istream_iterator<std::string>(words),
                                 std::istream_iterator<std::string>());
            if (against.back().empty()) {
                usage();
            }
            i += 1;
        } else if (option == "--file") {
            std::ifstream in(argument(1), std::ios::binary);
            if (!in) {
                fail(argv[i + 1]);
            }
            parts.push_back(Part{std::string(std::istreambuf_iterator<char>(in), {}), 1});
            i += 1;
        } else if (option == "--text") {
            parts.push_back(Part{argument(1), 1});
            i += 1;
        } else if (option == "--fill") {
            const size_t n = std::strtoull(argument(1).c_str(), nullptr, 10);
            const std::string c = argument(2);
            // In blocks, so the feed copies big pieces rather than single bytes.
            const size_t block = 1 << 16;
            parts.push_back(Part{std::string(block, c.empty() ? ' ' : c[0]), n / block});
            parts.push_back(Part{std::string(n % block, c.empty() ? ' ' : c[0]), 1});
            i += 2;
        } else if (option == "--repeat") {
            parts.push_back(Part{argument(2), std::strtoull(argument(1).c_str(), nullptr, 10)});
            i += 2;
        } else {
            usage();
        }
    }
    if (i + 1 >= argc) {
        usage();
    }
    char** command = argv + i + 1;

    struct Series {
        std::vector<double> walls;
        std::vector<double> cpus;
        Outcome last;
        long max_rss = 0;
        void add(const Outcome& outcome) {
            last = outcome;
            walls.push_back(outcome.wall_ms);
            cpus.push_back(outcome.cpu_ms);
        }
        void print(int runs) const {
            std::printf(
                "runs=%d wall_ms=%.3f cpu_ms=%.3f max_rss_kib=%ld status=%d fed=%llu output=%llu\n",
                runs, median(walls), median(cpus), max_rss, last.status, last.fed, last.output);
        }
    };
    // The command is number 0, the references follow.
    std::vector<std::vector<char*>> commands(1);
    for (char** word = command; *word != nullptr; ++word) {
        commands[0].push_back(*word);
    }
    for (std::vector<std::string>& reference : against) {
        commands.emplace_back();
        for (std::string& word : reference) {
            commands.back().push_back(word.data());
        }
    }
    for (std::vector<char*>& words : commands) {
        words.push_back(nullptr);
    }
    std::vector<Series> series(commands.size());
    auto fresh = [&] {
        if (!fresh_from.empty() && !copy_file(fresh_from, fresh_to)) {
            fail(fresh_to.c_str());
        }
    };
    for (int run = 0; run < runs; ++run) {
        // Which goes first changes each time, so none always follows another's cache work.
        for (size_t k = 0; k < commands.size(); ++k) {
            const size_t which = (k + static_cast<size_t>(run)) % commands.size();
            fresh();
            series[which].add(run_once(parts, commands[which].data()));
        }
    }
    for (size_t which = 0; which < commands.size(); ++which) {
        fresh();
        series[which].max_rss = run_once(parts, commands[which].data(), true).max_rss_kib;
        series[which].print(runs);
    }
    return 0;
}
