#include "run/program_start.h"

#include <string>
#include <utility>
#include <vector>

namespace kormix {

namespace {

void write_text(TextSink& sink, const std::string& text) {
    sink.write(text.data(), text.size());
    sink.flush();
}

}  // namespace

std::optional<int> answer_command_line(Program program, int argc, char** argv, TextSink& out,
                                       TextSink& errors, CommandLine& command_line) {
    std::string problem;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (!parse_command_line(program, args, command_line, problem)) {
        write_text(errors, refusal_line(program, problem));
        return exit_bad_arguments;
    }
    if (command_line.help) {
        write_text(out, usage_text(program));
        return 0;
    }
    if (command_line.version) {
        write_text(out, version_text(program));
        return 0;
    }
    return std::nullopt;
}

}  // namespace kormix
