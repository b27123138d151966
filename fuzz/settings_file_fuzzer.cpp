// A settings file of arbitrary bytes applied by name to a driver, as --settings does: the first
// byte picks the driver (16 colours, 4 colours, the older kind), the rest is the file. The
// promises: a refusal names the file in printable text and writes nothing; a completed run
// holds every value the file asks for, so the same file applied again writes nothing.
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

}  // namespace
}  // namespace kormix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kormix;
    using kormix::fuzz::require;
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> driver = fuzz::driver_for(data[0]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    CommandLine command_line;
    command_line.settings_file = "my.conf";
    std::vector<FileSetting> read;
    std::string problem;
    if (!read_settings_file(text, "my.conf", read, problem) ||
        !add_file_settings(read, command_line.settings, command_line.carried, problem)) {
        require(problem.rfind("my.conf", 0) == 0, "a refused file is named");
        require(fuzz::printable(problem), "a refusal is printable");
        return 0;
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
