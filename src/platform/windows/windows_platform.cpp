#include "platform/windows/windows_platform.h"

#include <cstdlib>

#include "console/color_terminal_screen.h"
#include "console/console_attribute_screen.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "platform/platform.h"
#include "platform/process_start.h"
#include "platform/windows/descriptor_streams.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_console_control.h"
#include "platform/windows/windows_driver_files.h"

namespace kormix {

namespace {

// Every line break goes out as CR LF, as Windows programs write them.
class WindowsPlatform : public Platform {
public:
    WindowsPlatform() : files_(defer_console_control) {
        // At a console a key wait takes one key press; otherwise one byte of the answers.
        if (standard_input_is_console()) {
            keyboard_ = std::make_unique<WindowsConsoleInput>(in_);
        } else {
            keyboard_ = std::make_unique<StreamInput>(in_);
        }
    }

    TextSink& out() override { return out_; }
    TextSink& errors() override { return errors_; }
    void install_termination_handlers() override { end_run_on_console_control(); }
    DriverFiles& files() override { return files_; }

    std::unique_ptr<Screen> dialogue_screen(ColorWhen when) override {
        // At a console the PC colours are the console's own attributes, and the console gets its
        // own attribute back when the screen goes. Into a file or a pipe, --color=always writes
        // the same escape sequences as elsewhere.
        colors_ = WindowsConsoleColors::for_standard_output();
        if (!use_color(when, colors_ != nullptr, std::getenv("NO_COLOR"), std::getenv("TERM"))) {
            return std::make_unique<PlainStreamScreen>(out_);
        }
        if (colors_) {
            note_console_colors(colors_->console(), colors_->original());
            return std::make_unique<ConsoleAttributeScreen>(out_, *colors_);
        }
        return std::make_unique<ColorTerminalScreen>(out_);
    }

    ConsoleInput& keyboard() override { return *keyboard_; }
    ByteSource* standard_input() override { return closed_at_start(0) ? nullptr : &in_; }
    std::unique_ptr<ByteSource> open_input_file(const std::string& path, int& error) override {
        return open_file_source(path, error);
    }

private:
    FdSink out_bytes_{1};
    FdSink error_bytes_{2};
    CrLfSink out_{out_bytes_};
    CrLfSink errors_{error_bytes_};
    WindowsDriverFiles files_;
    FdByteSource in_{0};
    std::unique_ptr<ConsoleInput> keyboard_;
    std::unique_ptr<WindowsConsoleColors> colors_;
};

}  // namespace

// As status_for_console_control gives them.
const char* termination_statuses() {
    return "130 ended by Ctrl-C, 149 by Ctrl-Break, 129 by closing the console";
}

std::unique_ptr<Platform> make_windows_platform() {
    return std::make_unique<WindowsPlatform>();
}

}  // namespace kormix
