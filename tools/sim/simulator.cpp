#include "simulator.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/driver_save_notes.h"
#include "console/stream_screens.h"
#include "console/svg_picture.h"
#include "console/tee_screen.h"
#include "console/text_console.h"
#include "console/text_mode_screen.h"
#include "driver_file/driver_backup.h"
#include "driver_file/driver_file_steps.h"
#include "image/name_lookup.h"
#include "image/span_journal.h"
#include "memory/flat_memory.h"
#include "memory/real_mode_memory.h"
#include "platform/picture_file.h"
#include "run/image_start.h"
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

// Two names of one entry as the run finds names: the same folder, and the same last part in any
// ASCII letter case, since the driver and its backup are looked up that way (look_at).
bool same_name(const std::string& a, const std::string& b) {
    const std::filesystem::path x = std::filesystem::path(a).lexically_normal();
    const std::filesystem::path y = std::filesystem::path(b).lexically_normal();
    return x.parent_path() == y.parent_path() &&
           equal_ignoring_ascii_case(x.filename().string(), y.filename().string());
}

std::optional<FileIdentity> regular_identity(DriverFiles& files, const std::string& path) {
    const NameStatus status = files.look_at(path);
    if (status.kind != NameKind::regular) {
        return std::nullopt;
    }
    return status.identity;
}

// Whether two names stand for one existing file: as the driver files see them (which the tests
// fake), or as the system does (where the driver files are copies, as in the web build).
bool same_file(DriverFiles& files, const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> x = regular_identity(files, a);
    const std::optional<FileIdentity> y = x ? regular_identity(files, b) : std::nullopt;
    if (x && y && x->same_file(*y)) {
        return true;
    }
    const std::optional<FileIdentity> p = identity_of(a);
    const std::optional<FileIdentity> q = p ? identity_of(b) : std::nullopt;
    return p && q && p->same_file(*q);
}

// The first of `names` that `path` is, by name or as the same file; none when it is none of them.
std::optional<std::string> one_of(DriverFiles& files, const std::string& path,
                                  const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (same_name(path, name) || same_file(files, path, name)) {
            return name;
        }
    }
    return std::nullopt;
}

// The files the run may write, as far as they can be known before it: the driver under each name
// the name question tries with the operand or the default (found or not, readable or not), and
// with --backup their backups, named and found as the backup step names and finds them. The
// driver a typed answer names is known only once it is loaded.
struct RunFileNames {
    std::vector<std::string> drivers;
    std::vector<std::string> backups;
};

// The backup's place as the backup step finds it: the file it replaces, then its own name.
void add_backups_of(const std::string& driver, DriverFiles& files, RunFileNames& names) {
    const BackupPlace place = backup_place(files, driver);
    if (place.target != place.name) {
        names.backups.push_back(place.target);
    }
    names.backups.push_back(place.name);
}

RunFileNames run_file_names(const CommandLine& options, DriverFiles& files) {
    const bool operand = options.run.driver && !options.run.driver->empty();
    const std::string given = operand ? *options.run.driver : default_driver_name;
    const NameSource source = operand ? NameSource::given : NameSource::typed;
    RunFileNames names;
    for (const std::string& tried :
         {file_name_from(given, source), file_name_from(given + ".COM", source)}) {
        names.drivers.push_back(tried);
        if (const std::optional<std::string> found = files.find(tried)) {
            names.drivers.push_back(*found);
        }
    }
    if (options.run.backup) {
        for (const std::string& driver : names.drivers) {
            add_backups_of(driver, files, names);
        }
    }
    return names;
}

// Which of the run's other files (the driver, the backup, the settings file) `path` is, and how
// to say so; none when it is none of them.
struct OtherFile {
    std::string what;  // "driver file TARNWICK.COM"
    std::string why;   // ", which the run saves itself"
};

// With --image the driver lies inside the image: on the host the run writes the image, the
// journal of a save beside it, and with --backup a backup beside it named after the image.
std::optional<OtherFile> image_file(const CommandLine& options, DriverFiles& files,
                                    const std::string& path) {
    if (!options.image) {
        return std::nullopt;
    }
    const std::string& image = *options.image;
    if (one_of(files, path, {image})) {
        return OtherFile{"disk image " + image, ", which holds the driver"};
    }
    const std::string journal = journal_name(image);
    if (one_of(files, path, {journal})) {
        return OtherFile{"journal " + journal, ", which a save in the disk image writes"};
    }
    const std::filesystem::path beside = std::filesystem::path(path).lexically_normal();
    const std::filesystem::path of = std::filesystem::path(image).lexically_normal();
    const std::string name = beside.filename().string();
    const std::string prefix = of.filename().string() + ".";
    if (options.run.backup && beside.parent_path() == of.parent_path() &&
        name.compare(0, prefix.size(), prefix) == 0 && is_backup_name(name)) {
        return OtherFile{"backup " + path, ", which --backup replaces"};
    }
    return std::nullopt;
}

std::optional<OtherFile> other_file(const CommandLine& options, DriverFiles& files,
                                    const RunFileNames& names, const std::string& path) {
    if (std::optional<OtherFile> in_image = image_file(options, files, path)) {
        return in_image;
    }
    if (const std::optional<std::string> driver = one_of(files, path, names.drivers)) {
        return OtherFile{"driver file " + *driver, ", which the run saves itself"};
    }
    if (const std::optional<std::string> backup = one_of(files, path, names.backups)) {
        return OtherFile{"backup " + *backup, ", which --backup replaces"};
    }
    if (options.settings_file && *options.settings_file != "-" &&
        one_of(files, path, {*options.settings_file})) {
        return OtherFile{"settings file " + *options.settings_file, ", which the run reads"};
    }
    return std::nullopt;
}

// The memory file and the picture never take the place of each other, of the driver, of its
// backup or of the settings file: what a name tells before the run is refused then, and the
// files the run really used when the picture is written (see kept_files).
std::string own_files_problem(const CommandLine& options, DriverFiles& files) {
    const RunFileNames names = run_file_names(options, files);
    if (options.memory_file) {
        if (const auto other = other_file(options, files, names, *options.memory_file)) {
            return "the memory file " + *options.memory_file + " is the " + other->what +
                   other->why;
        }
    }
    if (!options.screenshot) {
        return {};
    }
    const std::string& picture = *options.screenshot;
    if (std::filesystem::path(picture).filename().empty()) {
        return "the picture '" + picture + "' names no file";
    }
    const NameStatus status = files.look_at(picture);
    if (status.path == picture &&
        (status.kind == NameKind::folder || status.kind == NameKind::other)) {
        return "the picture " + picture + " is not a regular file";
    }
    if (options.memory_file && one_of(files, picture, {*options.memory_file})) {
        return "the picture " + picture + " would overwrite the memory file";
    }
    if (const auto other = other_file(options, files, names, picture)) {
        return "the picture " + picture + " would overwrite the " + other->what;
    }
    return {};
}

// The memory file and the picture against the driver the run found, however it was named, and
// its backup: checked once it is loaded, before anything is written.
std::string loaded_files_problem(const CommandLine& options, DriverFiles& files,
                                 const Installer& run) {
    RunFileNames names;
    names.drivers.push_back(run.file_path);
    if (options.run.backup) {
        add_backups_of(run.file_path, files, names);
    }
    const auto is_driver = [&](const std::string& path) {
        const std::optional<FileIdentity> identity = identity_of(path);
        return identity && identity->same_file(run.loaded_identity);
    };
    for (const auto& [path, what] : {std::make_pair(options.memory_file, "the memory file "),
                                     std::make_pair(options.screenshot, "the picture ")}) {
        if (!path) {
            continue;
        }
        if (is_driver(*path)) {
            return what + *path + " is the driver file " + run.file_path +
                   ", which the run saves itself";
        }
        if (const auto other = other_file(options, files, names, *path)) {
            return what + *path + " is the " + other->what + other->why;
        }
    }
    return {};
}

// The simulated PC's memory, its file written back when a resident update's writes land, as a
// running PC's memory takes them then: a file that cannot take them is a resident copy not
// updated, said as such, never after the update said it was.
class StoredMemory : public RealModeMemory {
public:
    StoredMemory(FlatMemory& memory, MemoryImageFile& file) : memory_(memory), file_(file) {}

    uint16_t read_far_word(uint16_t segment, uint16_t offset) override {
        return memory_.read_far_word(segment, offset);
    }
    void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) override {
        memory_.write_far_byte(segment, offset, value);
        written_ = true;
    }
    void let_go(bool land) override {
        if (!land || !written_) {
            return;
        }
        written_ = false;
        std::string problem;
        if (!file_.store(memory_.bytes(), problem)) {
            throw MemoryFailure{problem};
        }
    }

private:
    FlatMemory& memory_;
    MemoryImageFile& file_;
    bool written_ = false;
};

// The files of this run as they are now: the picture is refused over any of them.
std::vector<KeptFile> kept_files(const Installer& run, const CommandLine& options,
                                 DriverFiles& files) {
    std::vector<KeptFile> kept;
    // By the system's identities, which the picture's own check compares.
    const auto keep = [&](const std::string& path, const char* what) {
        if (const std::optional<FileIdentity> identity = identity_of(path)) {
            kept.push_back({*identity, what});
        }
    };
    // The run's own driver file, if it got as far as loading one.
    if (run.loaded_identity.inode != 0) {
        kept.push_back({run.loaded_identity, "driver file"});
    }
    RunFileNames names = run_file_names(options, files);
    if (!run.file_path.empty()) {
        names.drivers.push_back(run.file_path);
        if (options.run.backup) {
            add_backups_of(run.file_path, files, names);
        }
    }
    for (const std::string& driver : names.drivers) {
        keep(driver, "driver file");
    }
    for (const std::string& backup : names.backups) {
        keep(backup, "backup");
    }
    if (options.memory_file) {
        keep(*options.memory_file, "memory file");
    }
    if (options.settings_file && *options.settings_file != "-") {
        keep(*options.settings_file, "settings file");
    }
    return kept;
}

}  // namespace

int run_simulator(const CommandLine& options, const SimStreams& streams, DriverFiles& files,
                  MemoryImageFile* memory_file, bool* driver_written, PictureFile* picture_file) {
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
        if (!memory_file->note().empty()) {
            report_problem(streams.errors, memory_file->note());
        }
        flat = std::make_unique<FlatMemory>(std::move(bytes));
    }
    std::optional<StoredMemory> stored;
    if (flat) {
        stored.emplace(*flat, *memory_file);
    }
    // The picture's file is made now, so that a folder that cannot take it stops the run before
    // the driver is touched.
    std::unique_ptr<PictureFile> own_picture_file;
    if (options.screenshot && picture_file == nullptr) {
        own_picture_file = make_picture_file(*options.screenshot);
        picture_file = own_picture_file.get();
    }
    if (options.screenshot) {
        std::string problem;
        if (!picture_file->prepare(problem)) {
            report_problem(streams.errors, problem);
            return exit_bad_invocation;
        }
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
    Installer run(console, stored ? static_cast<RealModeMemory&>(*stored) : no_memory, files);
    if (named) {
        named->carry(options.carried, run.image);
    }
    const std::unique_ptr<ProgramFace> face =
        program_face(Program::simulator, options, named ? &*named : nullptr,
                     gate ? &*gate : nullptr, streams.errors);
    face->own_files = [&](const Installer& loaded) {
        return loaded_files_problem(options, files, loaded);
    };
    const int status = run_installation(run, options.run, *face);
    const bool unchanged = face->unchanged();
    streams.output.flush();
    // Only a run that saved the driver changes the PC's memory: a dry run writes nothing, a run
    // that stopped has said that nothing was written, and one by name that changed nothing wrote
    // nothing.
    const bool saved = (status == exit_completed || status == exit_resident_not_updated) &&
                       !options.run.dry_run && !unchanged;
    if (driver_written != nullptr) {
        *driver_written = saved;
    }

    int final_status = status;
    // A refusal touches no file, the picture neither.
    if (options.screenshot && status != exit_bad_invocation) {
        std::string problem;
        if (!picture_file->commit(render_svg(pc_screen), kept_files(run, options, files),
                                  problem)) {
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
    std::optional<int> answered =
        answer_command_line(Program::simulator, argc, argv, platform, options);
    // The memory file and the picture are checked against the settings file (and the rest)
    // before it is read, so that one of them that is the settings file is refused as such, not
    // for what its bytes make of a settings file.
    if (!answered) {
        const std::string problem = own_files_problem(options, platform.files());
        if (!problem.empty()) {
            report_problem(errors, problem);
            answered = exit_bad_invocation;
        }
    }
    if (!answered) {
        answered = answer_settings_file(Program::simulator, platform, options);
    }
    if (!answered && options.find_image) {
        answered = list_image_drivers(Program::simulator, platform, options);
    }
    std::unique_ptr<ImageDriverFiles> image;
    if (!answered) {
        platform.install_termination_handlers();
        image = open_image_files(Program::simulator, platform, options, answered);
    }
    if (answered) {
        status = *answered;
    } else {
        DriverFiles& files = image ? static_cast<DriverFiles&>(*image) : platform.files();
        if (options.show) {
            status = show_settings(Program::simulator, files, options.run.driver, options.json, out,
                                   errors);
        } else {
            const std::unique_ptr<MemoryImageFile> memory_file =
                options.memory_file ? make_memory_image_file(*options.memory_file, files) : nullptr;
            status = run_simulator(options, {platform.keyboard(), out, errors}, files,
                                   memory_file.get(), &driver_written);
        }
        tell_image_detail(Program::simulator, errors, image.get(), status);
    }
    return finish_output(Program::simulator, out, errors, status, driver_written);
}

}  // namespace kormix
