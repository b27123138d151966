/*
 * Sends the dialogue's output to a Screen as runs, line breaks and carriage returns, and takes its
 * answers from a ConsoleInput. Formatted messages are built in a growing buffer and then pass
 * through write_text, which gives each run the attribute in force. Reading a line or waiting for a
 * key first prepares the screen for input.
 */
#include "console/text_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/text_mode_screen.h"

namespace kormix {

TextConsole::TextConsole(Screen& screen, ConsoleInput& input)
    : screen_(screen), input_(input), output_line_(TextModeScreen::columns) {
    // The callback holds `this`, so the console must stay where it is for as long as the input may
    // call it.
    input_.set_before_wait([this] { screen_.flush(); });
}

void TextConsole::print_stop(const char* message) {
    if (screen_.shows_stops()) {
        print_message("\n%s\n", message);
    }
    flush();
}

void TextConsole::write_text(const char* text) {
    // Ordinary characters go out in runs; only the two control characters break a run.
    const char* run = text;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c != '\0' && c != '\n' && c != '\r') {
            continue;
        }
        // Adjacent control characters leave an empty run, which is skipped: "a\r\nb" gives run
        // "a", a carriage return, a line break, run "b".
        if (p != run) {
            screen_.write_run(run, static_cast<size_t>(p - run), text_attribute_);
        }
        if (c == '\0') {
            return;
        }
        if (c == '\n') {
            screen_.line_break();
        } else {
            screen_.carriage_return();
        }
        run = p + 1;
    }
}

void TextConsole::print_message(const char* format, ...) {
    if (!screen_.shows_text()) {
        return;
    }
    // The buffer grows to fit, so no message is ever cut (a long driver name included).
    for (;;) {
        va_list args;
        va_start(args, format);
        const int needed = std::vsnprintf(output_line_.data(), output_line_.size(), format, args);
        va_end(args);
        if (needed < 0) {
            return;
        }
        // The count leaves out the NUL: 80 characters do not fit 80 bytes, so the buffer becomes
        // 81 and the arguments are started afresh.
        if (static_cast<size_t>(needed) < output_line_.size()) {
            break;
        }
        output_line_.resize(static_cast<size_t>(needed) + 1);
    }
    write_text(output_line_.data());
}

const char* TextConsole::read_input_line(const char* key) {
    input_.next_question(key);
    screen_.prepare_for_input();
    input_.read_line(answer_buffer_, answer_capacity);
    screen_.echo_input(answer_buffer_);
    return answer_buffer_;
}

void TextConsole::show_given_answer(const std::string& answer) {
    std::string shown = answer;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    screen_.prepare_for_input();
    screen_.show_given_answer(shown.c_str());
}

void TextConsole::wait_for_key() {
    screen_.prepare_for_input();
    input_.wait_key();
}

}  // namespace kormix
