#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "support/program_run.h"

namespace kormix::testing {

namespace {

// The programs write CR LF where the other builds write LF; nothing else differs, so that is
// all that is undone before the output is compared.
std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

// One argument as the C runtime's command line parser reads it back.
std::string quoted_argument(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
        return word;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

ProgramOutcome run_program_once(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder, const std::string& input,
                                const Environment& environment) {
    // The streams go through files in a folder of their own, so no pipe can fill up and block.
    TempFolder streams;
    const std::string in_path = streams.file("in");
    const std::string out_path = streams.file("out");
    const std::string err_path = streams.file("err");
    write_file(in_path, std::vector<uint8_t>(input.begin(), input.end()));

    std::string command_line = quoted_argument(program);
    for (const std::string& arg : args) {
        command_line += " " + quoted_argument(arg);
    }
    const HANDLE in = inheritable(in_path, GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The child inherits this process's environment, changed for the start and put back after.
    std::vector<std::pair<std::string, std::optional<std::string>>> previous;
    for (const auto& [name, value] : environment) {
        std::vector<char> old(32768);
        const DWORD length =
            ::GetEnvironmentVariableA(name.c_str(), old.data(), static_cast<DWORD>(old.size()));
        previous.emplace_back(name, length > 0 && length < old.size()
                                        ? std::optional<std::string>(old.data())
                                        : std::nullopt);
        ::SetEnvironmentVariableA(name.c_str(), value);
    }
    PROCESS_INFORMATION process{};
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                         err != INVALID_HANDLE_VALUE &&
                         ::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, folder.c_str(), &startup, &process);
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
        ::SetEnvironmentVariableA(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    for (const HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
        }
    }
    if (!started) {
        throw std::runtime_error("cannot start " + program);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ProgramOutcome outcome;
    outcome.status = ::GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    outcome.out = read_text(out_path);
    outcome.err = read_text(err_path);
    return outcome;
}

}  // namespace

// Under Wine a process fails to start now and then (about once in thousands of starts), before
// any of the program runs; it then ends with status 1 and has written nothing. The programs never
// do that themselves, since a stop always says why, so such a start is tried once more, and the
// test's log says so.
ProgramOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::string& input,
                           const Environment& environment) {
    ProgramOutcome outcome = run_program_once(program, args, folder, input, environment);
    if (outcome.status == 1 && outcome.out.empty() && outcome.err.empty()) {
        std::fprintf(stderr,
                     "note: %s ended with status 1 and no output, as when Wine fails to start a "
                     "process; started once more\n",
                     program.c_str());
        outcome = run_program_once(program, args, folder, input, environment);
    }
    return outcome;
}

}  // namespace kormix::testing
