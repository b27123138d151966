/*
 * Prompts in a loop until an answer is empty or parses as hexadecimal, and touches the image only
 * in the second case.
 */
#include "colors/hex_value_prompt.h"

#include "colors/color_prompt.h"
#include "dialogue/prompts.h"

namespace kormix {

void ask_hex_value(Installer& run, const char* key, const char* label, size_t target) {
    TextConsole& console = run.console;
    const uint8_t current = run.image.byte(target);
    for (;;) {
        console.print_message("%s [ %02XH]:", label, current);
        const char* answer = console.read_input_line(key);
        // End of input also reads as empty, so the loop cannot repeat forever.
        if (answer[0] == '\0') {
            return;
        }
        int number{};  // set by the read that succeeds
        if (read_short_number(answer, 16, number)) {
            // 1FF is stored as FF.
            run.image.set_byte(target, static_cast<uint8_t>(number & 0xFF));
            return;
        }
        console.print_message("%s\n", invalid_data_message);
    }
}

}  // namespace kormix
