#include "resident/interrupt_vector_editor.h"

#include <string>

#include "dialogue/prompts.h"
#include "dialogue/sections.h"

namespace kormix {

void edit_interrupt_vector(Installer& run) {
    TextConsole& console = run.console;
    DriverImage& image = run.image;
    const uint8_t current = image.vector_number();
    if (run.memory_driver_active) {
        // The active driver is reached through this vector; moving it would lose the driver.
        console.print_message("Current Interrupt Vector is: %02X \n", current);
        console.print_message(" \n");
        print_warning(console, "Memory driver active, interrupt vector cannot be changed.\n\n");
        console.pass_over(question_key::vector, "a resident copy is active");
        return;
    }
    console.print_message("Input desired interrupt vector no [%02X]:", current);
    // The parser upper-cases in place, so it works on a copy of the console's buffer.
    std::string answer = console.read_input_line(question_key::vector);
    if (!answer.empty()) {
        uint8_t value{};  // set by every parse that succeeds
        if (!parse_hex_pair(answer.data(), value)) {
            fatal_stop(run, "Cannot interpet input for New Vector, please retry.");
        }
        image.set_byte(image.vector_ptr + field::vector_number, value);
    }
    console.print_message("\n");
}

}  // namespace kormix
