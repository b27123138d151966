#include "simulator.h"

#include <memory>
#include <string>

#include "console/stream_screens.h"
#include "console/text_console.h"
#include "resident/flat_memory.h"
#include "resident/real_mode_memory.h"
#include "run/installation_run.h"

namespace kormix {

void report_problem(TextSink& errors, const std::string& problem) {
    const std::string line = "kormix-install-sim: " + problem + "\n";
    errors.write(line.data(), line.size());
    errors.flush();
}

int run_simulator(const SimOptions& options, const SimStreams& streams, DriverFiles& files,
                  MemoryImageFile* memory_file) {
    NoResidentMemory no_memory;
    std::unique_ptr<FlatMemory> flat;
    if (memory_file) {
        std::vector<uint8_t> bytes;
        std::string problem;
        if (!memory_file->load(bytes, problem)) {
            report_problem(streams.errors, problem);
            return exit_bad_invocation;
        }
        flat = std::make_unique<FlatMemory>(std::move(bytes));
    }

    PlainStreamScreen plain(streams.output);
    AttributeLogScreen attribute_log(streams.output);
    Screen& screen = options.attributes ? static_cast<Screen&>(attribute_log) : plain;
    // Keys are bytes of the same stream as the answers, as for the installer with piped input.
    auto input = std::make_unique<StreamInput>(streams.input);
    TextConsole console(screen, *input);
    Installer run(console, flat ? static_cast<RealModeMemory&>(*flat) : no_memory, files);
    const int status = run_installation(run);
    streams.output.flush();

    if (flat) {
        std::string problem;
        if (!memory_file->store(flat->bytes(), problem)) {
            report_problem(streams.errors, problem);
            return exit_memory_not_saved;
        }
    }
    return status;
}

}  // namespace kormix
