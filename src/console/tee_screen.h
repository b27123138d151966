/*
 * Repeats each call it overrides on two screens, the first always before the second, with the same
 * arguments. It keeps no state of its own beyond the two references, so each screen tracks its own
 * cursor and attributes.
 */
#pragma once

#include "console/screen.h"

namespace kormix {

// Shows the same console on two screens at once, e.g. the plain stream and the text-mode model.
class TeeScreen : public Screen {
public:
    // Passing one screen twice would show everything on it twice.
    TeeScreen(Screen& first, Screen& second) : first_(first), second_(second) {}

    void write_run(const char* text, size_t length, uint8_t attribute) override {
        first_.write_run(text, length, attribute);
        second_.write_run(text, length, attribute);
    }
    void carriage_return() override {
        first_.carriage_return();
        second_.carriage_return();
    }
    void line_break() override {
        first_.line_break();
        second_.line_break();
    }
    void prepare_for_input() override {
        first_.prepare_for_input();
        second_.prepare_for_input();
    }
    void echo_input(const char* line) override {
        first_.echo_input(line);
        second_.echo_input(line);
    }
    void show_given_answer(const char* line) override {
        first_.show_given_answer(line);
        second_.show_given_answer(line);
    }
    void flush() override {
        first_.flush();
        second_.flush();
    }

private:
    // Both are borrowed, not owned, and must outlive this object.
    Screen& first_;
    Screen& second_;
};

}  // namespace kormix
