#include "run/installation_run.h"

#include "colors/color_editors.h"
#include "colors/color_model_editor.h"
#include "colors/configuration_editor.h"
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

int run_installation(Installer& run, const RunOptions& options) {
    try {
        show_banner(run);
        ask_driver_name(run, options.driver);
        load_driver(run);
        check_signature(run);
        resolve_header(run);
        const DecodedSettings loaded =
            options.dry_run ? decode_settings(run.image) : DecodedSettings{};
        probe_resident(run);
        edit_interrupt_vector(run);
        edit_resolution(run);
        edit_autoshade_resolution(run);
        edit_color_model(run);
        edit_configuration_data(run);
        edit_colors(run);
        if (options.dry_run) {
            report_dry_run(run, loaded);
        } else {
            if (options.backup) {
                back_up_driver(run);
            }
            if (options.save_begins) {
                options.save_begins();
            }
            save_driver(run);
            update_resident(run);
        }
    } catch (const FatalStop&) {
        run.console.flush();
        return exit_fatal_stop;
    }
    run.console.flush();
    return exit_completed;
}

}  // namespace kormix
