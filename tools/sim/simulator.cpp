#include "simulator.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "console/driver_save_notes.h"
#include "console/stream_screens.h"
#include "console/svg_picture.h"
#include "console/tee_screen.h"
#include "console/text_console.h"
#include "console/text_mode_screen.h"
#include "driver_file/driver_backup.h"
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

bool same_name(const std::string& a, const std::string& b) {
    return std::filesystem::path(a).lexically_normal() ==
           std::filesystem::path(b).lexically_normal();
}

// The first of `names` that `path` is, by name or as the same file; none when it is none of them.
std::optional<std::string> one_of(const std::string& path, const std::vector<std::string>& names) {
    const std::optional<FileIdentity> target = identity_of(path);
    for (const std::string& name : names) {
        if (same_name(path, name)) {
            return name;
        }
        const std::optional<FileIdentity> other = target ? identity_of(name) : std::nullopt;
        if (other && other->same_file(*target)) {
            return name;
        }
    }
    return std::nullopt;
}

// The files the run may write, as far as they can be known before it: the driver under each name
// the name question tries with the operand or the default (found or not, readable or not), and
// with --backup their backups. The driver a typed answer names is known only once it is loaded.
struct RunFileNames {
    std::vector<std::string> drivers;
    std::vector<std::string> backups;
};

RunFileNames run_file_names(const CommandLine& options, DriverFiles& files) {
    const std::string given =
        options.driver && !options.driver->empty() ? *options.driver : default_driver_name;
    const std::string name = given.substr(0, given.find_last_not_of(' ') + 1);
    RunFileNames names;
    for (const std::string& tried : {name, given + ".COM"}) {
        names.drivers.push_back(tried);
        if (const std::optional<std::string> found = files.find(tried)) {
            names.drivers.push_back(*found);
        }
    }
    if (options.backup) {
        for (const std::string& driver : names.drivers) {
            names.backups.push_back(backup_name(driver));
        }
    }
    return names;
}

// The memory file and the picture never take the place of each other, of the driver or of its
// backup: what a name tells before the run is refused then, and the files the run really used
// when the picture is written (see kept_files).
std::string own_files_problem(const CommandLine& options, DriverFiles& files) {
    const RunFileNames names = run_file_names(options, files);
    if (options.memory_file) {
        if (const std::optional<std::string> driver = one_of(*options.memory_file, names.drivers)) {
            return "the memory file " + *options.memory_file + " is the driver file " + *driver +
                   ", which the run saves itself";
        }
        if (const std::optional<std::string> backup = one_of(*options.memory_file, names.backups)) {
            return "the memory file " + *options.memory_file + " is the backup " + *backup +
                   ", which --backup replaces";
        }
    }
    if (!options.screenshot) {
        return {};
    }
    const std::string& picture = *options.screenshot;
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(picture, ignored);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return "the picture " + picture + " is not a regular file";
    }
    if (options.memory_file && one_of(picture, {*options.memory_file})) {
        return "the picture " + picture + " would overwrite the memory file";
    }
    if (const std::optional<std::string> driver = one_of(picture, names.drivers)) {
        return "the picture " + picture + " would overwrite the driver file " + *driver;
    }
    if (const std::optional<std::string> backup = one_of(picture, names.backups)) {
        return "the picture " + picture + " would overwrite the backup " + *backup;
    }
    return {};
}

// The files of this run as they are now: the picture is refused over any of them.
std::vector<KeptFile> kept_files(const Installer& run, const CommandLine& options,
                                 DriverFiles& files) {
    std::vector<KeptFile> kept;
    const auto keep = [&kept](const std::string& path, const char* what) {
        if (const std::optional<FileIdentity> identity = identity_of(path)) {
            kept.push_back({*identity, what});
        }
    };
    // The run's own driver file, if it got as far as loading one.
    if (run.loaded_identity.inode != 0) {
        kept.push_back({run.loaded_identity, "driver file"});
    }
    if (!run.file_path.empty()) {
        keep(run.file_path, "driver file");
        if (options.backup) {
            keep(backup_name(run.file_path), "backup");
        }
    }
    const RunFileNames names = run_file_names(options, files);
    for (const std::string& driver : names.drivers) {
        keep(driver, "driver file");
    }
    for (const std::string& backup : names.backups) {
        keep(backup, "backup");
    }
    if (options.memory_file) {
        keep(*options.memory_file, "memory file");
    }
    return kept;
}

}  // namespace

int run_simulator(const CommandLine& options, const SimStreams& streams, DriverFiles& files,
                  MemoryImageFile* memory_file, bool* driver_written) {
    const std::string problem = own_files_problem(options, files);
    if (!problem.empty()) {
        report_problem(streams.errors, problem);
        return exit_bad_invocation;
    }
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
    if (options.by_name()) {
        named.emplace(options.settings);
        gate.emplace(screen);
    }
    TextConsole console(gate ? static_cast<Screen&>(*gate) : screen,
                        named ? static_cast<ConsoleInput&>(*named) : streams.keyboard);
    Installer run(console, flat ? static_cast<RealModeMemory&>(*flat) : no_memory, files);
    if (named) {
        named->carry(options.carried, run.image);
    }
    const std::unique_ptr<ProgramFace> face =
        program_face(Program::simulator, options, named ? &*named : nullptr,
                     gate ? &*gate : nullptr, streams.errors);
    const int status = run_installation(run, run_options_for(options), *face);
    const bool unchanged = face->unchanged();
    streams.output.flush();
    // Only a run that saved the driver changes the PC's memory: a dry run writes nothing, a run
    // that stopped has said that nothing was written, and one by name that changed nothing wrote
    // nothing.
    const bool saved = status == exit_completed && !options.dry_run && !unchanged;
    if (driver_written != nullptr) {
        *driver_written = saved;
    }

    int final_status = status;
    if (flat && saved) {
        std::string problem;
        if (!memory_file->store(flat->bytes(), problem)) {
            report_problem(streams.errors, problem);
            final_status = exit_memory_not_saved;
        }
    }
    if (options.screenshot) {
        std::string problem;
        if (!write_picture_file(*options.screenshot, render_svg(pc_screen),
                                kept_files(run, options, files), problem)) {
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
    bool driver_written = false;
    int status = 0;
    if (const std::optional<int> answered =
            answer_command_line(Program::simulator, argc, argv, platform, options)) {
        status = *answered;
    } else {
        platform.end_from_outside();
        DriverFiles& files = platform.files();
        if (options.show) {
            status =
                show_settings(Program::simulator, files, options.driver, options.json, out, errors);
        } else {
            const std::unique_ptr<MemoryImageFile> memory_file =
                options.memory_file ? make_memory_image_file(*options.memory_file) : nullptr;
            status = run_simulator(options, {platform.keyboard(), out, errors}, files,
                                   memory_file.get(), &driver_written);
        }
    }
    return finish_output(Program::simulator, out, errors, status, driver_written);
}

}  // namespace kormix
