#include "platform/web/web_platform.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/color_terminal_screen.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_mode_screen.h"
#include "platform/process_start.h"
#include "platform/web/web_driver_files.h"
#include "platform/web/web_host.h"

namespace kormix {

namespace {

// What standard input is being read for, told to the host with each wait.
const char* waiting_for = "line";

// Answers one line at a time and keys one press at a time, from the host, by the stream rules.
class WebInput : public StreamInput {
public:
    using StreamInput::StreamInput;

    void read_line(char* buffer, size_t capacity) override {
        waiting_for = "line";
        StreamInput::read_line(buffer, capacity);
    }
    void wait_key() override {
        waiting_for = "key";
        StreamInput::wait_key();
        waiting_for = "line";
    }
};

// The PC's text screen, handed to the page whenever the dialogue is about to wait and at the end.
class PageScreen : public TextModeScreen {
public:
    void flush() override {
        std::array<uint8_t, columns * rows * 2> cells{};
        size_t at = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                cells[at++] = static_cast<uint8_t>(cell(row, column).character);
                cells[at++] = cell(row, column).attribute;
            }
        }
        web_host::show_screen(cells.data(), cells.size(), cursor_row(), cursor_column());
    }
};

class HostPlatform final : public WebPlatform {
public:
    explicit HostPlatform(const WebRun& run) : run_(run) {}

    TextSink& out() override { return out_; }
    TextSink& errors() override { return errors_; }
    // A page ends a run by dropping the module; node from now on ends it as natively.
    void install_termination_handlers() override { web_host::take_termination_signals(); }
    DriverFiles& files() override { return files_; }

    std::unique_ptr<Screen> dialogue_screen(ColorWhen when) override {
        if (run_.page) {
            return std::make_unique<PageScreen>();
        }
        if (use_color(when, run_.output_is_terminal,
                      run_.no_color ? run_.no_color->c_str() : nullptr,
                      run_.term ? run_.term->c_str() : nullptr)) {
            return std::make_unique<ColorTerminalScreen>(out_);
        }
        return std::make_unique<PlainStreamScreen>(out_);
    }

    ConsoleInput& keyboard() override { return keyboard_; }
    // The host gives its standard input as it is; one it was started without reads as empty.
    ByteSource* standard_input() override { return &in_; }

    // Under node a file on the disk, read in pieces as natively; a page hands a file over whole,
    // so there one far past any file read this way is not taken.
    std::unique_ptr<ByteSource> open_input_file(const std::string& path, int& error) override {
        if (files_.on_disk()) {
            return open_disk_input(path, error);
        }
        const std::string kind = web_host::kind_of(path);
        if (!kind.empty()) {
            error = kind == "a folder" ? EISDIR : ENOTSUP;  // the host reads regular files alone
            return nullptr;
        }
        web_host::Status status;
        if (web_host::examine_path(path.c_str(), status) && status.size > largest_input_file) {
            error = EFBIG;
            return nullptr;
        }
        const std::optional<std::vector<uint8_t>> bytes = web_host::read_file(path);
        if (!bytes) {
            error = errno;
            return nullptr;
        }
        return std::make_unique<StringByteSource>(std::string(bytes->begin(), bytes->end()));
    }

    bool put_back_files() override {
        out_.flush();
        std::string problem;
        if (files_.put_back(problem)) {
            return true;
        }
        const std::string line = "kormix-install: " + problem + "\n";
        errors_.write(line.data(), line.size());
        errors_.flush();
        return false;
    }

private:
    static constexpr uint64_t largest_input_file = 16 << 20;

    WebRun run_;
    FdSink out_{1};
    FdSink errors_{2};
    WebDriverFiles files_;
    FdByteSource in_{0};
    WebInput keyboard_{in_};
};

}  // namespace

// Standard output and error go to the host, standard input comes from it.
int write_to_descriptor(int fd, const char* data, size_t length) {
    return web_host::write(fd, data, length) ? 0 : errno;
}

int close_descriptor(int /*fd*/) {
    return 0;  // the host's streams stay open: it ends with the run
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    terminal_ = 0;  // the host's input never hangs up as a terminal does: it ends or it fails
    const long got = web_host::read(buffer, capacity, waiting_for);
    if (got < 0) {
        throw InputFailure{std::strerror(errno), errno};
    }
    return static_cast<size_t>(got);
}

void prepare_process() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool closed_at_start(int /*fd*/) {
    return false;
}

// Under node a signal ends the run as it does the native program (tools/web/node-console.cjs).
const char* termination_statuses() {
    return "128+n ended by signal n";
}

std::unique_ptr<WebPlatform> make_web_platform(const WebRun& run) {
    return std::make_unique<HostPlatform>(run);
}

std::unique_ptr<Platform> make_platform() {
    return make_web_platform(WebRun{});
}

}  // namespace kormix
