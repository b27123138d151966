/*
 * Takes a program from its raw arguments to its exit status. program_main builds the platform,
 * hands the words to the program's run function and turns an escaped exception into a message and
 * a status. The installer's run goes in stages that share one CommandLine: parse the words, merge
 * the settings file, open the driver files, then show the settings or hold the dialogue. An early
 * stage returns a status to end the run, or none to let the next stage go on, so their order
 * matters. Last of all, finish_output checks that standard output arrived, which can still change
 * the status.
 */
#include "run/program_start.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/gated_screen.h"
#include "console/text_console.h"
#include "memory/real_mode_memory.h"
#include "platform/process_start.h"
#include "platform/running_pc.h"
#include "run/image_start.h"
#include "run/installation_run.h"
#include "run/named_settings.h"
#include "run/settings_file.h"
#include "run/settings_view.h"

namespace kormix {

namespace {

void write_text(TextSink& sink, const std::string& text) {
    sink.write(text.data(), text.size());
    sink.flush();
}

// The settings file's text, "-" being standard input, read through the platform's streams.
// None when it was read; else the exit status, with `problem` saying why: a file that cannot be
// opened is refused as an argument, one that fails while it is read stops the run.
std::optional<int> read_settings_text(Platform& platform, const std::string& name,
                                      std::string& text, std::string& problem) {
    const bool standard = name == "-";
    const std::string shown = standard ? "standard input" : name;
    // `file` owns a stream opened here, while `source` only points at it or at the platform's
    // standard input, so `file` has to live until the read is over.
    std::unique_ptr<ByteSource> file;
    ByteSource* source = standard ? platform.standard_input() : nullptr;
    if (standard && source == nullptr) {
        problem = "--settings: standard input is closed, so there is no settings file to read";
        return exit_bad_arguments;
    }
    if (!standard) {
        int error{};  // set by a failed open
        file = platform.open_input_file(name, error);
        if (!file) {
            problem = "--settings: " + name + ": " +
                      (error == EISDIR ? "is a folder, not a settings file" : std::strerror(error));
            return exit_bad_arguments;
        }
        source = file.get();
    }
    // A refusal comes back as false with `problem` filled in; a failing read is thrown as
    // InputFailure, and only here is it turned into a status.
    try {
        if (!read_settings_bytes(*source, "--settings: " + shown, text, problem)) {
            return exit_bad_arguments;
        }
    } catch (const InputFailure& failure) {
        // A folder is no settings file however it is given, and refused alike.
        if (failure.error == EISDIR) {
            problem = "--settings: " + shown + " is a folder, not a settings file";
            return exit_bad_arguments;
        }
        problem = "--settings: " + shown + " could not be read (" + failure.reason +
                  "), so the run stopped and nothing was written";
        return exit_fatal_stop;
    }
    return std::nullopt;
}

// Reads the settings file into `command_line`'s settings; as read_settings_text otherwise.
std::optional<int> read_settings(Platform& platform, CommandLine& command_line,
                                 std::string& problem) {
    // Dereferenced without a test: answer_settings_file calls this only when a settings file was
    // named.
    const std::string& name = *command_line.settings_file;
    std::string text;
    std::vector<FileSetting> settings;
    if (const std::optional<int> status = read_settings_text(platform, name, text, problem)) {
        return status;
    }
    // The whole text is parsed before anything is merged, so a file refused by read_settings_file
    // leaves the command line's settings as they were.
    if (!read_settings_file(text, name == "-" ? "(standard input)" : name, settings, problem) ||
        !add_file_settings(settings, command_line.settings, command_line.carried, problem)) {
        return exit_bad_arguments;
    }
    return std::nullopt;
}

}  // namespace

// Called last, since finish() tells whether what was written got out: 0, or the system's error
// number.
int finish_output(Program program, TextSink& out, TextSink& errors, int status,
                  bool driver_written) {
    const int lost = out.finish();
    // A standard output closed at the start was put on the null device: nothing written there
    // arrived anywhere, which is as lost as a full disk.
    if (lost == 0 && !closed_at_start(1)) {
        return status;
    }
    const std::string reason =
        lost != 0 ? std::strerror(lost) : "it was closed when the program started";
    write_text(errors, std::string(program_name(program)) + ": " +
                           (driver_written ? "the driver file was written, but " : "") +
                           "standard output could not be written: " + reason + "\n");
    // Only a success with nothing saved turns into a failure: --help onto a full disk goes from 0
    // to 1. A run that saved the driver keeps its 0, so that a script does not take the save for
    // failed, and a status such as 3 stays to tell its own cause.
    return status == 0 && !driver_written ? 1 : status;
}

// When several of these options are given, help goes before the key list, and that before the
// version. With argc 0 the range of words is empty; with argc 3 it holds the two after the
// program's name.
std::optional<int> answer_command_line(Program program, int argc, char** argv, Platform& platform,
                                       CommandLine& command_line) {
    TextSink& out = platform.out();
    TextSink& errors = platform.errors();
    std::string problem;
    // The words after the program's own name, which a program started with none lacks.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (!parse_command_line(program, args, command_line, problem)) {
        write_text(errors, refusal_line(program, problem));
        return exit_bad_arguments;
    }
    if (command_line.help) {
        write_text(out, usage_text(program));
        return 0;
    }
    if (command_line.list_keys) {
        write_text(out, keys_text());
        return 0;
    }
    if (command_line.version) {
        write_text(out, version_text(program));
        return 0;
    }
    return std::nullopt;
}

// Runs after answer_command_line, so --help never waits on a settings file. A refused file is told
// as a refused argument is; a failed read gets a plain line, since the arguments were not at
// fault.
std::optional<int> answer_settings_file(Program program, Platform& platform,
                                        CommandLine& command_line) {
    if (!command_line.settings_file) {
        return std::nullopt;
    }
    std::string problem;
    const std::optional<int> status = read_settings(platform, command_line, problem);
    if (status) {
        write_text(platform.errors(),
                   *status == exit_bad_arguments
                       ? refusal_line(program, problem)
                       : std::string(program_name(program)) + ": " + problem + "\n");
    }
    return status;
}

namespace {

// The memory the run looks for a resident copy in: a running PC's through the stub --gdb names,
// reached once before anything is read, or none. Null, said on standard error, when that stub
// cannot be used.
std::unique_ptr<RealModeMemory> run_memory(const CommandLine& command_line, TextSink& errors) {
    if (!command_line.gdb) {
        return std::make_unique<NoResidentMemory>();
    }
    try {
        return reach_running_pc(*command_line.gdb, command_line.run.dry_run);
    } catch (const MemoryFailure& failure) {
        write_text(errors, std::string(program_name(Program::installer)) +
                               ": --gdb: " + failure.reason + "; the run did not start\n");
        return nullptr;
    }
}

// `driver_written` is set only at the end, past the early returns, so the caller has to pass it in
// as false.
int run_installer_faces(Platform& platform, CommandLine& command_line, DriverFiles& files,
                        bool& driver_written) {
    constexpr Program program = Program::installer;
    TextSink& out = platform.out();
    TextSink& errors = platform.errors();
    // Showing settings asks no question, so it returns before a running PC is reached or a
    // dialogue screen made.
    if (command_line.show) {
        return show_settings(program, files, command_line.run.driver, command_line.json, out,
                             errors);
    }
    const std::unique_ptr<RealModeMemory> memory = run_memory(command_line, errors);
    if (!memory) {
        return exit_bad_arguments;
    }
    const std::unique_ptr<Screen> screen = platform.dialogue_screen(command_line.color);

    // Settings given by name answer the questions; only the outcome is shown.
    std::optional<SettingsInput> named;
    // `named` and `gate` are filled together or not at all. They are declared before the face,
    // which keeps references to both and so must go first.
    std::optional<GatedScreen> gate;
    if (command_line.by_name()) {
        named.emplace(command_line.settings);
        gate.emplace(*screen);
    }
    TextConsole console(gate ? static_cast<Screen&>(*gate) : *screen,
                        named ? static_cast<ConsoleInput&>(*named) : platform.keyboard());
    Installer run(console, *memory, files);
    if (named) {
        // Possible only now, as the image belongs to the run, and needed before the first
        // question: without it carried_line finds no carried settings. The image is kept by
        // address, so each question is compared with the driver as it then stands.
        named->carry(command_line.carried, run.image);
    }
    const std::unique_ptr<ProgramFace> face = program_face(
        program, command_line, named ? &*named : nullptr, gate ? &*gate : nullptr, errors);
    const int status = run_installation(run, command_line.run, *face);
    // Read after the run, because the face learns during it that nothing changed. The status alone
    // does not prove a save: a dry run, or answers that left the driver as it was, does not count
    // as one.
    driver_written = (status == exit_completed || status == exit_resident_not_updated) &&
                     !command_line.run.dry_run && !face->unchanged();
    return status;
}

}  // namespace

int program_main(Program program, int argc, char** argv, ProgramRun run) {
    const std::unique_ptr<Platform> platform = make_platform();
    std::vector<std::string> words = program_arguments(argc, argv);
    // These point into the strings of `words`, which must not grow or change from here on: a
    // string that moves would leave its pointer dangling.
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    // Ends the list as argv ends by convention, and is not counted: three words give four pointers
    // and an argc of 3.
    pointers.push_back(nullptr);
    // The platform is made before the try, so its error sink is still there for the handler.
    try {
        return run(static_cast<int>(words.size()), pointers.data(), *platform);
    } catch (const std::exception& failure) {
        write_text(platform->errors(), std::string(program_name(program)) +
                                           ": the run stopped on an unexpected failure (" +
                                           failure.what() + ")\n");
        return exit_fatal_stop;
    }
}

int run_installer_program(int argc, char** argv, Platform& platform) {
    constexpr Program program = Program::installer;
    CommandLine command_line;
    bool driver_written = false;
    int status = 0;
    std::optional<int> answered = answer_command_line(program, argc, argv, platform, command_line);
    if (!answered) {
        answered = answer_settings_file(program, platform, command_line);
    }
    if (!answered && command_line.find_image) {
        answered = list_image_drivers(program, platform, command_line);
    }
    std::unique_ptr<ImageDriverFiles> image;
    if (!answered) {
        platform.install_termination_handlers();
        // This can set `answered` too, which is why it is tested again below. No image and no
        // answer means that the driver is among the platform's own files.
        image = open_image_files(program, platform, command_line, answered);
    }
    if (answered) {
        status = *answered;
    } else {
        DriverFiles& files = image ? static_cast<DriverFiles&>(*image) : platform.files();
        status = run_installer_faces(platform, command_line, files, driver_written);
        tell_image_detail(program, platform.errors(), image.get(), status);
    }
    // Early answers come through here as well, so a help text or key list that could not be
    // written also ends in a failure.
    return finish_output(program, platform.out(), platform.errors(), status, driver_written);
}

}  // namespace kormix
