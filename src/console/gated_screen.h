#pragma once

#include "console/screen.h"

namespace kormix {

// Passes everything on to another screen once it is opened, and nothing before: for a run
// whose questions are answered from elsewhere, where only the outcome is shown. A fatal stop's
// message is never shown: such a run tells it on standard error.
class GatedScreen : public Screen {
public:
    explicit GatedScreen(Screen& inner) : inner_(inner) {}

    void open() { open_ = true; }
    bool shows_stops() const override { return false; }

    void write_run(const char* text, size_t length, uint8_t attribute) override {
        if (open_) {
            inner_.write_run(text, length, attribute);
        }
    }
    void carriage_return() override {
        if (open_) {
            inner_.carriage_return();
        }
    }
    void line_break() override {
        if (open_) {
            inner_.line_break();
        }
    }
    void prepare_for_input() override {
        if (open_) {
            inner_.prepare_for_input();
        }
    }
    void echo_input(const char* line) override {
        if (open_) {
            inner_.echo_input(line);
        }
    }
    void show_given_answer(const char* line) override {
        if (open_) {
            inner_.show_given_answer(line);
        }
    }
    void flush() override { inner_.flush(); }
    bool shows_text() const override { return open_; }

private:
    Screen& inner_;
    bool open_ = false;
};

}  // namespace kormix
