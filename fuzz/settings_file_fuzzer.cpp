// A settings file of arbitrary bytes applied by name to a driver, as --settings does: the first
// byte picks the driver (16 colours, 4 colours, the older kind), the rest is the file, read as
// the programs read it. The promises: a refusal names the file in short printable text (no value
// of the file formatted whole into it) and writes nothing; JSON nested deeper than the limit is
// never taken; a completed run holds every value the file asks for, so the same file applied
// again writes nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "modes/mode_tables.h"
#include "run/installation_run.h"
#include "run/settings_file.h"
#include "support/named_run.h"

namespace kormix::fuzz {
namespace {

void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

bool printable(const std::string& text) {
    for (const char c : text) {
        if ((c < ' ' || c > '~') && c != '\n') {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> driver_for(uint8_t choice) {
    DriverSettings settings;
    switch (choice % 3) {
        case 1:
            std::copy(mode_table_16[5].begin(), mode_table_16[5].end(),
                      settings.resolution.begin());
            break;
        case 2:
            settings.signature = 0x6160;
            break;
        default:
            break;
    }
    return build_driver(settings);
}

// How deep the brackets of a JSON text nest, those in strings left out.
size_t json_depth(const std::string& text) {
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (escaped) {
            escaped = false;
        } else if (in_string) {
            escaped = c == '\\';
            in_string = c != '"';
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace
}  // namespace kormix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kormix;
    using kormix::fuzz::require;
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> driver = fuzz::driver_for(data[0]);
    StringByteSource source(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::string text;
    std::string problem;
    require(read_settings_bytes(source, "my.conf", text, problem), "a small file is read whole");
    require(text.size() == size - 1, "every byte is read");

    CommandLine command_line;
    command_line.settings_file = "my.conf";
    std::vector<FileSetting> read;
    if (!read_settings_file(text, "my.conf", read, problem) ||
        !add_file_settings(read, command_line.settings, command_line.carried, problem)) {
        require(problem.rfind("my.conf", 0) == 0, "a refused file is named");
        require(fuzz::printable(problem), "a refusal is printable");
        require(problem.size() < 400, "a refusal is short");
        return 0;
    }
    const size_t opening =
        text.find_first_not_of(" \t\r\n", text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
    if (opening != std::string::npos && text[opening] == '{') {
        require(fuzz::json_depth(text) <= settings_json_depth_limit,
                "JSON nested past the limit is refused");
    }
    const testing::NamedRun first = testing::run_named(driver, command_line);
    require(first.status == exit_completed || first.status == exit_bad_arguments,
            "a run by name completes or is refused");
    require(first.file.size() == driver.size(), "the file keeps its length");
    if (first.status == exit_bad_arguments) {
        require(first.file == driver && first.writes == 0, "a refusal writes nothing");
        require(first.out.empty(), "a refusal shows no outcome");
        require(first.errors.find("my.conf") != std::string::npos && fuzz::printable(first.errors),
                "a refusal names the file's line in printable text");
        return 0;
    }
    require((first.writes == 0) == (first.file == driver), "written exactly when changed");
    const testing::NamedRun again = testing::run_named(first.file, command_line);
    require(again.status == exit_completed, "the file applied again is taken");
    require(again.writes == 0 && again.file == first.file,
            "the file applied again changes nothing");
    return 0;
}
