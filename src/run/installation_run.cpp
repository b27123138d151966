/*
 * Carries one installation from the banner to the exit status. run_installation takes the shared
 * Installer through its steps in a fixed order: load and check the driver, look at memory, let the
 * editors change run.image, then report, skip or save. A RunFace hears of the points in between,
 * and can end the run by returning false from driver_loaded or questions_over, both of which come
 * before the save. Failures arrive as exceptions and are turned into a message and a status here.
 */
#include "run/installation_run.h"

#include <algorithm>

#include "colors/color_editors.h"
#include "colors/color_model_editor.h"
#include "colors/configuration_editor.h"
#include "console/driver_save_notes.h"
#include "dialogue/sections.h"
#include "driver_file/driver_backup.h"
#include "driver_file/driver_file_steps.h"
#include "modes/autoshade_editor.h"
#include "modes/resolution_editor.h"
#include "resident/interrupt_vector_editor.h"
#include "resident/resident_probe.h"
#include "resident/resident_update.h"
#include "run/settings_view.h"
#include "settings/decoded_settings.h"

namespace kormix {

void show_banner(Installer& run) {
    TextConsole& console = run.console;
    const char* blank_line =
        "                                                                             \n";
    console.write_text(blank_line);
    console.write_text(blank_line);
    console.set_text_attribute(attribute_heading);
    console.write_text("KORMIX - AutoCAD Driver Installation Program Ver 2.01                \n");
    console.write_text(blank_line);
    // Back to the normal attribute, or the dialogue's text would go on in the heading's.
    console.set_text_attribute(attribute_normal);
}

void ProgramFace::tell(const std::string& line) {
    errors_.write(line.data(), line.size());
    errors_.flush();
}

void ProgramFace::save_begins() {
    note_driver_save_begun();
}

void ProgramFace::noted(const std::string& note, const std::string& file) {
    tell(file_error_text(program_, file, note));
}

// An empty text from own_files accepts the driver, and so does having no own_files at all. A
// refusal ends the run with exit_bad_arguments before memory is probed or a setting is asked for.
bool ProgramFace::driver_loaded(const Installer& run) {
    const std::string problem = own_files ? own_files(run) : std::string();
    if (!problem.empty()) {
        tell(std::string(program_name(program_)) + ": " + problem + "\n");
    }
    return problem.empty();
}

void ProgramFace::input_failed(const std::string& reason) {
    tell(std::string(program_name(program_)) + ": the answers could not be read (" + reason +
         "), so the run stopped and nothing was written\n");
}

void ProgramFace::memory_failed(const MemoryFailure& failure, MemoryStage stage,
                                const std::string& file) {
    std::string message;
    // `stage` says what became of the driver file, failure.written whether the copy in memory was
    // changed before the failure. With update and written false, the message says that the file
    // was saved but memory was not updated. The probe comes before both, so `written` is not
    // looked at there.
    switch (stage) {
        case MemoryStage::probe:
            message = "the PC's memory could not be looked at: " + failure.reason +
                      "; the run stopped and nothing was written";
            break;
        case MemoryStage::update:
            message = failure.written ? "the driver file was saved and the driver in memory "
                                        "updated, but " +
                                            failure.reason
                                      : "the driver file was saved, but the driver in memory "
                                        "was not updated: " +
                                            failure.reason;
            break;
        case MemoryStage::unchanged:
            message = failure.written ? "the driver in memory was updated, but " + failure.reason
                                      : "the driver file needed no change, but the driver in "
                                        "memory was not updated: " +
                                            failure.reason;
            break;
    }
    tell(file_error_text(program_, file, message));
}

// A setting from the file is named by its place there.
std::string NamedFace::named_as(const std::string& key) const {
    const CarriedSetting* const from_file = carried_.find(key);
    return from_file != nullptr ? from_file->where.text() + ": " + key : "--set " + key;
}

// Says what is wrong with the setting; true when the run goes on (a warning).
bool NamedFace::tell_problem(const NamedProblem& problem, const std::string& file) {
    const std::string setting = file + ": " + named_as(problem.key) + ": ";
    // The first two kinds end the run with or without --strict. Only outside_range goes on to the
    // test below, where --strict decides between refusal and warning.
    switch (problem.kind) {
        case NamedProblem::Kind::not_asked:
            tell(refusal_line(program(),
                              setting + "no question of this run asks for it" +
                                  (problem.why.empty() ? std::string() : " (" + problem.why + ")") +
                                  ", so nothing was written"));
            return false;
        case NamedProblem::Kind::not_held:
            tell(refusal_line(program(), setting + problem.why));
            return false;
        case NamedProblem::Kind::outside_range:
            break;
    }
    if (strict_) {
        tell(refusal_line(
            program(), setting + problem.why + ", so --strict refused it and nothing was written"));
        return false;
    }
    tell(file_error_text(program(), file,
                         "warning: " + named_as(problem.key) + ": " + problem.why +
                             "; the run goes on (--strict refuses such a value)"));
    return true;
}

bool NamedFace::questions_over(const Installer& run) {
    // The first refusal ends the loop, so later problems go untold, while warnings before it are
    // already out. The gate stays as it was on a refusal; it opens only once each problem has been
    // let through.
    for (const NamedProblem& problem : named_problems(named_, carried_, run.image)) {
        if (!tell_problem(problem, run.file_path)) {
            return false;
        }
    }
    gate_.open();  // the screen shows the outcome from here on
    return true;
}

void NamedFace::stopped(const std::string& message, const std::string& file) {
    tell(file_error_text(program(), file, message));
}

std::unique_ptr<ProgramFace> program_face(Program program, const CommandLine& command_line,
                                          const SettingsInput* named, GatedScreen* gate,
                                          TextSink& errors) {
    // A run by name needs both the settings and the gate; with either one null the face is a plain
    // ProgramFace.
    if (named != nullptr && gate != nullptr) {
        return std::make_unique<NamedFace>(program, command_line, *named, *gate, errors);
    }
    return std::make_unique<ProgramFace>(program, errors);
}

namespace {

// A run by name that changed no byte of the driver writes nothing, neither the driver nor its
// backup; but the dialogue's save would still have brought a resident copy up to date.
bool nothing_to_write(Installer& run, RunFace& face) {
    const size_t length = run.image.loaded_length;
    // The lengths are compared before the bytes because std::equal takes its count from
    // loaded_bytes alone and would run past the image's loaded length if that were shorter. A run
    // that is not by name gets false here, so it saves even when nothing changed.
    if (!face.by_name() || run.loaded_bytes.size() != length ||
        !std::equal(run.loaded_bytes.begin(), run.loaded_bytes.end(), run.image.data())) {
        return false;
    }
    run.console.print_message("No setting changed; the driver file was not written.\n");
    if (resident_copy_differs(run)) {
        run.console.print_message(
            "The driver in memory holds other settings than the file, so they are copied to "
            "it.\n");
        update_resident_copy(run);
    } else {
        // Reached only when the file and the resident copy both stay as they are.
        face.left_unchanged();
    }
    return true;
}

// The save, and for a run by name the list of what it changed from `loaded`.
void save(Installer& run, RunFace& face, const DecodedSettings& loaded) {
    // The face is told before save_driver starts. The changes are listed after it returns, so a
    // save that throws lists none.
    face.save_begins();
    save_driver(run);
    if (face.by_name()) {
        report_changes(run, loaded);
    }
}

// A fatal stop, told to the face with the driver file: the one found, or the name as given when
// none was.
void tell_stop(Installer& run, const RunOptions& options, RunFace& face, const FatalStop& stop) {
    // Screen output still held back goes out first, so that the error follows the text it belongs
    // to.
    run.console.flush();
    std::string file = run.file_path;
    if (file.empty()) {
        // A name given as empty text counts as not given, so the default name is used for the
        // message.
        const bool given = options.driver && !options.driver->empty();
        file = file_name_from(given ? *options.driver : default_driver_name,
                              given ? NameSource::given : NameSource::typed);
    }
    face.stopped(stop.message, file);
    if (stop.not_a_driver) {
        face.stopped(signature_found_text(run.image), file);
    }
}

}  // namespace

int run_installation(Installer& run, const RunOptions& options, RunFace& face) {
    run.options = options;
    // Kept outside the try block so that the MemoryFailure handler can tell how far the run came.
    // It has to move on before each call that may touch memory, or the message and status would
    // describe the wrong state of the file.
    MemoryStage stage = MemoryStage::probe;
    try {
        show_banner(run);
        ask_driver_name(run, options.driver);
        load_driver(run, options.dry_run ? LoadAccess::read_only : LoadAccess::read_write);
        for (const std::string& note : run.notes) {
            face.noted(note, run.file_path);
        }
        check_signature(run);
        resolve_header(run);
        // Done ahead of the questions, so a stop over the backup's place comes before any setting
        // is answered.
        if (options.backup) {
            check_backup_place(run);
        }
        if (!face.driver_loaded(run)) {
            return exit_bad_arguments;
        }
        // What the driver held, for a list of the changes.
        const DecodedSettings loaded =
            options.dry_run || face.by_name() ? decode_settings(run.image) : DecodedSettings{};
        probe_resident(run);
        edit_interrupt_vector(run);
        edit_resolution(run);
        edit_autoshade_resolution(run);
        edit_color_model(run);
        edit_configuration_data(run);
        edit_colors(run);
        if (!face.questions_over(run)) {
            return exit_bad_arguments;
        }
        if (options.dry_run) {
            report_dry_run(run, loaded);
        } else {
            // Set before nothing_to_write, which may itself update the resident copy: a failure
            // there is told as a file that needed no change. The stage becomes update only once
            // save has returned.
            stage = MemoryStage::unchanged;
            if (!nothing_to_write(run, face)) {
                save(run, face, loaded);
                stage = MemoryStage::update;
                update_resident(run);
            }
        }
    } catch (const FatalStop& stop) {
        tell_stop(run, options, face, stop);
        return exit_fatal_stop;
    } catch (const InputFailure& failure) {
        // Answers are read only before the save, so the driver is as it was.
        run.console.flush();
        face.input_failed(failure.reason);
        return exit_fatal_stop;
    } catch (const MemoryFailure& failure) {
        run.console.flush();
        face.memory_failed(failure, stage, run.file_path);
        // A failed probe is a fatal stop, with nothing written. In the later stages the driver
        // file is already saved or needed no change, so a status of its own says that only the
        // resident copy is in question.
        return stage == MemoryStage::probe ? exit_fatal_stop : exit_resident_not_updated;
    }
    run.console.flush();
    return exit_completed;
}

// Takes a plain RunFace, so the lines ProgramFace writes to its error sink do not appear and the
// caller goes by the status.
int run_installation(Installer& run, const RunOptions& options) {
    RunFace quiet;
    return run_installation(run, options, quiet);
}

}  // namespace kormix
