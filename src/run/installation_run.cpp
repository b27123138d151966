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
    console.set_text_attribute(attribute_normal);
}

RunOptions run_options_for(Program program, const CommandLine& command_line,
                           const SettingsInput* named, GatedScreen* gate, TextSink& errors) {
    RunOptions options;
    options.driver = command_line.driver;
    options.dry_run = command_line.dry_run;
    options.backup = command_line.backup;
    options.save_begins = note_driver_save_begun;
    options.input_failed = [program, &errors](const std::string& reason) {
        const std::string line = std::string(program_name(program)) +
                                 ": the answers could not be read (" + reason +
                                 "), so the run stopped and nothing was written\n";
        errors.write(line.data(), line.size());
        errors.flush();
    };
    if (named != nullptr) {
        options.named = named;
        const CarriedSettings& carried = command_line.carried;
        // A setting from the file is named by its place there.
        const auto named_as = [&carried](const std::string& key) {
            const auto from_file = carried.find(key);
            return from_file != carried.end() ? from_file->second.where + ": " + key
                                              : "--set " + key;
        };
        // The driver file is named too: the same --set can suit one driver of a loop and not
        // another.
        options.refuse = [program, &errors, named_as](const std::string& key,
                                                      const std::string& why,
                                                      const std::string& file) {
            const std::string line = refusal_line(
                program, file + ": " + named_as(key) + ": no question of this run asks for it" +
                             (why.empty() ? std::string() : " (" + why + ")") +
                             ", so nothing was written");
            errors.write(line.data(), line.size());
            errors.flush();
        };
        options.carried = &carried;
        options.refuse_carried = [program, &errors, named_as](const std::string& key,
                                                              const std::string& why,
                                                              const std::string& file) {
            const std::string line =
                refusal_line(program, file + ": " + named_as(key) + ": " + why);
            errors.write(line.data(), line.size());
            errors.flush();
        };
        const bool strict = command_line.strict;
        options.outside_range = [program, &errors, named_as, strict](const std::string& key,
                                                                     const std::string& why,
                                                                     const std::string& file) {
            const std::string line =
                strict ? refusal_line(program, file + ": " + named_as(key) + ": " + why +
                                                   ", so --strict refused it and nothing was "
                                                   "written")
                       : file_error_text(program, file,
                                         "warning: " + named_as(key) + ": " + why +
                                             "; the run goes on (--strict refuses such a value)");
            errors.write(line.data(), line.size());
            errors.flush();
            return !strict;
        };
        options.questions_over = [gate] {
            if (gate != nullptr) {
                gate->open();
            }
        };
        options.stopped = [program, &errors](const std::string& message, const std::string& file) {
            const std::string line = file_error_text(program, file, message);
            errors.write(line.data(), line.size());
            errors.flush();
        };
    }
    return options;
}

int run_installation(Installer& run, const RunOptions& options) {
    // Once the questions are over the dialogue shows, and with it any stop's message.
    bool questions_shown = options.named == nullptr;
    bool not_a_driver = false;  // the signature was refused
    try {
        show_banner(run);
        ask_driver_name(run, options.driver);
        load_driver(run, options.dry_run ? LoadAccess::read_only : LoadAccess::read_write);
        try {
            check_signature(run);
        } catch (const FatalStop&) {
            not_a_driver = true;
            throw;
        }
        resolve_header(run);
        if (options.backup) {
            check_backup_place(run);
        }
        const bool list_changes = options.dry_run || options.named != nullptr;
        const DecodedSettings loaded =
            list_changes ? decode_settings(run.image) : DecodedSettings{};
        probe_resident(run);
        edit_interrupt_vector(run);
        edit_resolution(run);
        edit_autoshade_resolution(run);
        edit_color_model(run);
        edit_configuration_data(run);
        edit_colors(run);
        if (options.named != nullptr) {
            std::vector<std::string> unasked = options.named->unasked();
            // A value from a file that the driver holds already needs no question (the vector
            // while a resident copy is active, say).
            if (options.carried != nullptr) {
                const CarriedSettings& carried = *options.carried;
                unasked.erase(std::remove_if(unasked.begin(), unasked.end(),
                                             [&](const std::string& key) {
                                                 const auto from_file = carried.find(key);
                                                 return from_file != carried.end() &&
                                                        holds_value(run.image, key,
                                                                    from_file->second.value);
                                             }),
                              unasked.end());
            }
            if (!unasked.empty()) {
                if (options.refuse) {
                    options.refuse(unasked.front(), options.named->why_not_asked(unasked.front()),
                                   run.file_path);
                }
                return exit_bad_arguments;
            }
            if (options.carried != nullptr) {
                for (const auto& [key, setting] : *options.carried) {
                    const std::string why = carried_mismatch(run.image, key, setting.value);
                    if (!why.empty()) {
                        if (options.refuse_carried) {
                            options.refuse_carried(key, why, run.file_path);
                        }
                        return exit_bad_arguments;
                    }
                }
            }
            if (options.outside_range) {
                for (const std::string& key : options.named->given()) {
                    const std::string why = outside_board_range(run.image, key);
                    if (!why.empty() && !options.outside_range(key, why, run.file_path)) {
                        return exit_bad_arguments;
                    }
                }
            }
            if (options.questions_over) {
                options.questions_over();
            }
            questions_shown = true;
            const size_t length = run.image.loaded_length;
            if (!options.dry_run && run.loaded_bytes.size() == length &&
                std::equal(run.loaded_bytes.begin(), run.loaded_bytes.end(), run.image.data())) {
                run.console.print_message("No setting changed; the driver file was not written.\n");
                // The dialogue's save would still have brought a resident copy up to date.
                if (resident_copy_differs(run)) {
                    run.console.print_message(
                        "The driver in memory holds other settings than the file, so they are "
                        "copied to it.\n");
                    update_resident_copy(run);
                    run.console.flush();
                    return exit_completed;
                }
                run.console.flush();
                if (options.unchanged) {
                    options.unchanged();
                }
                return exit_completed;
            }
        }
        if (options.dry_run) {
            report_dry_run(run, loaded);
        } else {
            if (options.save_begins) {
                options.save_begins();
            }
            save_driver(run, options.backup);
            if (options.named != nullptr) {
                report_changes(run, loaded);
            }
            update_resident(run);
        }
    } catch (const FatalStop& stop) {
        run.console.flush();
        // A run by name tells every stop on standard error, after the questions too, when the
        // screen shows it as well.
        if (options.stopped && (!questions_shown || options.named != nullptr)) {
            // The file found, or the name as given when none was.
            std::string file = run.file_path;
            if (file.empty()) {
                file = options.driver && !options.driver->empty() ? *options.driver
                                                                  : default_driver_name;
                file.erase(file.find_last_not_of(' ') + 1);
            }
            options.stopped(stop.message, file);
            if (not_a_driver) {
                options.stopped(signature_found_text(run.image), file);
            }
        }
        return exit_fatal_stop;
    } catch (const InputFailure& failure) {
        // Answers are read only before the save, so the driver is as it was.
        run.console.flush();
        if (options.input_failed) {
            options.input_failed(failure.reason);
        }
        return exit_fatal_stop;
    }
    run.console.flush();
    return exit_completed;
}

}  // namespace kormix
