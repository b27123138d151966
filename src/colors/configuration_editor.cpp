#include "colors/configuration_editor.h"

#include "colors/color_prompt.h"
#include "dialogue/question_keys.h"
#include "dialogue/sections.h"

namespace kormix {

void edit_configuration_data(Installer& run) {
    TextConsole& console = run.console;
    console.print_message(" \n");
    if (run.memory_driver_active) {
        console.print_message(" \n\n");
        print_warning(console, "Memory driver active, configuration data can not be changed.\n");
        console.pass_over(question_key::prompt_lines, "a resident copy is active");
        return;
    }
    print_heading(console, "                 Configuration Data");
    // The line count is a plain number: in the 4-colour mode it must not be shown or stored in
    // the colour form.
    run.four_color_conversion = 0;
    ask_color_value(run, ColorRole::ordinary_value, question_key::prompt_lines,
                    "Enter desired number of Command Prompt Lines  ",
                    run.image.config_ptr + field::command_prompt_lines);
    console.print_message(" \n");
}

}  // namespace kormix
