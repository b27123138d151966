#include "simulator.h"

#include <memory>
#include <string>

#include "console/stream_screens.h"
#include "console/svg_picture.h"
#include "console/tee_screen.h"
#include "console/termination_signals.h"
#include "console/text_console.h"
#include "console/text_mode_screen.h"
#include "memory/flat_memory.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"

namespace kormix {

void report_problem(TextSink& errors, const std::string& problem) {
    const std::string line = "kormix-install-sim: " + problem + "\n";
    errors.write(line.data(), line.size());
    errors.flush();
}

int run_simulator(const CommandLine& options, const SimStreams& streams, DriverFiles& files,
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
    Screen& stream = options.attributes ? static_cast<Screen&>(attribute_log) : plain;
    // The PC's screen is kept beside the stream only when a picture of it is wanted.
    TextModeScreen pc_screen;
    TeeScreen both(stream, pc_screen);
    Screen& screen = options.screenshot ? static_cast<Screen&>(both) : stream;
    TextConsole console(screen, streams.keyboard);
    Installer run(console, flat ? static_cast<RealModeMemory&>(*flat) : no_memory, files);
    RunOptions run_options;
    run_options.driver = options.driver;
    run_options.dry_run = options.dry_run;
    run_options.backup = options.backup;
    run_options.save_begins = note_driver_save_begun;
    const int status = run_installation(run, run_options);
    streams.output.flush();

    int final_status = status;
    // A dry run writes nothing, the memory file included.
    if (flat && !options.dry_run) {
        std::string problem;
        if (!memory_file->store(flat->bytes(), problem)) {
            report_problem(streams.errors, problem);
            final_status = exit_memory_not_saved;
        }
    }
    if (options.screenshot && !save_svg(pc_screen, *options.screenshot)) {
        report_problem(streams.errors, "cannot write the picture " + *options.screenshot);
        final_status = exit_memory_not_saved;
    }
    return final_status;
}

}  // namespace kormix
