#include "simulator.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "console/driver_save_notes.h"
#include "console/stream_screens.h"
#include "console/svg_picture.h"
#include "console/tee_screen.h"
#include "console/text_console.h"
#include "console/text_mode_screen.h"
#include "driver_file/driver_file_steps.h"
#include "memory/flat_memory.h"
#include "memory/real_mode_memory.h"
#include "picture_file.h"
#include "run/installation_run.h"
#include "run/named_settings.h"
#include "run/program_start.h"
#include "run/settings_view.h"

namespace kormix {

void report_problem(TextSink& errors, const std::string& problem) {
    const std::string line = "kormix-install-sim: " + problem + "\n";
    errors.write(line.data(), line.size());
    errors.flush();
}

namespace {

bool same_file(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && a->same_file(*b);
}

// The picture must not be written over a file the run works on. The memory file is known now;
// of the driver only the name the dialogue offers, so the files that name finds are refused now
// and the one the run really used when the picture is written (see write_picture).
bool picture_path_is_free(const std::string& picture, const CommandLine& options,
                          DriverFiles& files, std::string& problem) {
    const std::optional<FileIdentity> target = identity_of(picture);
    if (!target) {
        return true;  // a new file is nobody's
    }
    if (options.memory_file && same_file(target, identity_of(*options.memory_file))) {
        problem = "the picture " + picture + " would overwrite the memory file";
        return false;
    }
    // The driver the name question will look up: the operand, or the default name.
    const std::string given =
        options.driver && !options.driver->empty() ? *options.driver : default_driver_name;
    const std::string name = given.substr(0, given.find_last_not_of(' ') + 1);
    for (const std::string& tried : {name, given + ".COM"}) {
        const std::optional<std::string> found = files.find(tried);
        if (found && same_file(target, identity_of(*found))) {
            problem = "the picture " + picture + " would overwrite the driver file " + *found;
            return false;
        }
    }
    return true;
}

bool write_picture(const TextModeScreen& screen, const std::string& path,
                   const FileIdentity* driver, const FileIdentity* memory, std::string& problem) {
    return write_picture_file(path, render_svg(screen), driver, memory, problem);
}

}  // namespace

int run_simulator(const CommandLine& options, const SimStreams& streams, DriverFiles& files,
                  MemoryImageFile* memory_file) {
    if (options.screenshot) {
        std::string problem;
        if (!picture_path_is_free(*options.screenshot, options, files, problem)) {
            report_problem(streams.errors, problem);
            return exit_bad_invocation;
        }
    }
    const std::optional<FileIdentity> memory_identity =
        options.memory_file ? identity_of(*options.memory_file) : std::nullopt;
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
    // Settings given by name answer the questions; only the outcome is shown.
    std::optional<SettingsInput> named;
    std::optional<GatedScreen> gate;
    if (!options.settings.empty()) {
        named.emplace(options.settings);
        gate.emplace(screen);
    }
    TextConsole console(gate ? static_cast<Screen&>(*gate) : screen,
                        named ? static_cast<ConsoleInput&>(*named) : streams.keyboard);
    Installer run(console, flat ? static_cast<RealModeMemory&>(*flat) : no_memory, files);
    const RunOptions run_options =
        run_options_for(Program::simulator, options, named ? &*named : nullptr,
                        gate ? &*gate : nullptr, streams.errors);
    const int status = run_installation(run, run_options);
    streams.output.flush();

    int final_status = status;
    // A dry run writes nothing, the memory file included.
    // Nor does a run refused for a setting no question took.
    if (flat && !options.dry_run && status != exit_bad_arguments) {
        std::string problem;
        if (!memory_file->store(flat->bytes(), problem)) {
            report_problem(streams.errors, problem);
            final_status = exit_memory_not_saved;
        }
    }
    if (options.screenshot) {
        // The run's own driver file, if it got as far as loading one.
        const FileIdentity* driver =
            run.loaded_identity.inode != 0 ? &run.loaded_identity : nullptr;
        std::string problem;
        if (!write_picture(pc_screen, *options.screenshot, driver,
                           memory_identity ? &*memory_identity : nullptr, problem)) {
            report_problem(streams.errors, problem);
            final_status = exit_memory_not_saved;
        }
    }
    return final_status;
}

int run_simulator_program(int argc, char** argv, Platform& platform) {
    TextSink& out = platform.out();
    TextSink& errors = platform.errors();
    CommandLine options;
    if (const std::optional<int> status =
            answer_command_line(Program::simulator, argc, argv, out, errors, options)) {
        return *status;
    }
    platform.end_from_outside();
    DriverFiles& files = platform.files();
    if (options.show) {
        return show_settings(Program::simulator, files, options.driver, options.json, out, errors);
    }
    const std::unique_ptr<MemoryImageFile> memory_file =
        options.memory_file ? make_memory_image_file(*options.memory_file) : nullptr;
    return run_simulator(options, {platform.keyboard(), out, errors}, files, memory_file.get());
}

}  // namespace kormix
