#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/screen.h"

namespace kormix {

// The installer's only way to talk to the operator: coloured text at the cursor, answers as
// lines, and key waits.
class TextConsole {
public:
    static constexpr size_t answer_capacity = 80;  // 79 characters and the terminating NUL

    TextConsole(Screen& screen, ConsoleInput& input);

    // Keeps the low eight bits; only later writes use the new value.
    void set_text_attribute(int value) { text_attribute_ = static_cast<uint8_t>(value); }
    uint8_t text_attribute() const { return text_attribute_; }

    void write_text(const char* text);
    // A fatal stop's message, after a line break, where the screen shows stops; then flushed, so
    // that it is out before the run ends.
    void print_stop(const char* message);
    void print_message(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // One line of input without its line break; an empty line at the end of input. `key` names
    // the question being answered.
    const char* read_input_line(const char* key = "");
    // Shows `answer` where a typed answer would stand, for a question answered from elsewhere
    // (the command line); nothing is read. Control characters show as '?'.
    void show_given_answer(const std::string& answer);
    void wait_for_key();
    // The dialogue leaves the question `key` unasked, for `reason`; nothing is shown.
    void pass_over(const char* key, const char* reason) {
        input_.question_passed_over(key, reason);
    }

    const char* answer_buffer() const { return answer_buffer_; }
    void flush() { screen_.flush(); }

private:
    Screen& screen_;
    ConsoleInput& input_;
    uint8_t text_attribute_ = 7;
    std::vector<char> output_line_;
    char answer_buffer_[answer_capacity] = {};
};

}  // namespace kormix
