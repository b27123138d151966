#pragma once

#include <cstdint>

#include "console/screen.h"

namespace kormix {

// Plain text: attributes and cursor are ignored; a line break is "\n", a carriage return "\r".
class PlainStreamScreen : public Screen {
public:
    explicit PlainStreamScreen(TextSink& sink) : sink_(sink) {}
    void write_run(const char* text, size_t length, uint8_t attribute) override;
    void carriage_return() override { sink_.write("\r", 1); }
    void line_break() override { sink_.write("\n", 1); }
    void flush() override { sink_.flush(); }

protected:
    TextSink& sink_;
};

// The plain stream with a {XX} marker wherever the attribute of the characters changes, so a
// transcript shows the colours of everything written.
class AttributeLogScreen : public PlainStreamScreen {
public:
    explicit AttributeLogScreen(TextSink& sink) : PlainStreamScreen(sink) {}
    void write_run(const char* text, size_t length, uint8_t attribute) override;

private:
    int last_attribute_ = -1;
};

}  // namespace kormix
