#include "colors/configuration_editor.h"

#include "colors/color_prompt.h"

namespace kormix {

void edit_configuration_data(Installer& run) {
    TextConsole& console = run.console;
    console.print_message(" \n");
    if (run.memory_driver_active) {
        console.print_message(" \n\n");
        console.set_text_attribute(15);
        console.print_message("Memory driver active, configuration data can not be changed.\n");
        console.set_text_attribute(7);
        return;
    }
    console.print_message("\n");
    console.set_text_attribute(9);
    console.print_message("                 Configuration Data\n");
    console.set_text_attribute(7);
    console.print_message(" \n");
    // The line count is a plain number: in the 4-colour mode it must not be shown or stored in
    // the colour form.
    run.four_color_conversion = 0;
    ask_color_value(run, "Enter desired number of Command Prompt Lines  ",
                    run.image.config_ptr + field::command_prompt_lines);
    console.print_message(" \n");
}

}  // namespace kormix
