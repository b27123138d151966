#pragma once

#include <cstdint>
#include <optional>

#include "console/screen.h"

namespace kormix {

// A console whose colours are switched by a call beside the text, not by bytes within it.
class ConsoleColors {
public:
    virtual ~ConsoleColors() = default;
    // The attribute of the text written from now on: the PC's foreground, background and
    // intensity bits.
    virtual void set(uint8_t attribute) = 0;
    // The console's own attribute again.
    virtual void restore() = 0;
};

// The text as the PC showed it, on a console that takes PC attributes itself. The text written
// so far is pushed out before each switch, so every run appears in its own colour; the console's
// own colours come back before every input (so typed answers echo in them) and at the end.
class ConsoleAttributeScreen : public Screen {
public:
    ConsoleAttributeScreen(TextSink& sink, ConsoleColors& colors) : sink_(sink), colors_(colors) {}
    ~ConsoleAttributeScreen() override;

    void write_run(const char* text, size_t length, uint8_t attribute) override;
    void carriage_return() override { sink_.write("\r", 1); }
    void line_break() override { sink_.write("\n", 1); }
    void prepare_for_input() override { restore_colors(); }
    void flush() override { sink_.flush(); }

    // Puts the console's own colours back if one of ours is in force.
    void restore_colors();

private:
    TextSink& sink_;
    ConsoleColors& colors_;
    std::optional<uint8_t> last_set_;  // the attribute in force; none for the console's own
};

}  // namespace kormix
