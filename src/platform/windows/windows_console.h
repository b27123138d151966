#pragma once

#include <cstdint>
#include <memory>

#include "console/console_attribute_screen.h"
#include "console/console_input.h"

namespace kormix {

// The standard streams carry bytes as they are: no line ends translated, no Ctrl-Z taken for
// the end of input. Line breaks are written as CR LF by the program itself (CrLfSink).
void use_binary_standard_streams();

// Standard output's console and its own attribute; null when output goes to a file or a pipe.
class WindowsConsoleColors : public ConsoleColors {
public:
    static std::unique_ptr<WindowsConsoleColors> for_standard_output();

    void set(uint8_t attribute) override;
    void restore() override;

    void* console() const { return console_; }
    uint16_t original() const { return original_; }

private:
    WindowsConsoleColors(void* console, uint16_t original)
        : console_(console), original_(original) {}

    void* console_;
    uint16_t original_;
};

// Whether standard input is a console rather than a file, a pipe or a device.
bool standard_input_is_console();

// Input from a console. Lines are read in the console's own line editing and echo, as on any
// stream; a key wait takes one key press from the console without echo.
class WindowsConsoleInput : public StreamInput {
public:
    explicit WindowsConsoleInput(ByteSource& source);

    void wait_key() override;

private:
    void* console_;
};

}  // namespace kormix
