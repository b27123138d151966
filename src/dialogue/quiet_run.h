#pragma once

#include <string>
#include <utility>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "dialogue/installer.h"
#include "image/driver_files.h"
#include "memory/real_mode_memory.h"

namespace kormix {

// A run state with nobody at its console: what the steps print is kept in `output` (plain, or
// with the attribute markers of AttributeLogScreen), their answers come from `answers` (none: each
// question gets the end of input), and no resident copy is in memory. For what runs the dialogue's
// own steps without showing a dialogue (--show), and for the tests.
template <typename ScreenType = PlainStreamScreen>
class QuietRun {
public:
    explicit QuietRun(DriverFiles& files, std::string answers = "")
        : answers_(std::move(answers)), run(console_, memory_, files) {}
    QuietRun(const QuietRun&) = delete;
    QuietRun& operator=(const QuietRun&) = delete;

    const std::string& output() const { return output_.text(); }

private:
    StringSink output_;
    ScreenType screen_{output_};
    StringByteSource answers_;
    StreamInput input_{answers_};
    TextConsole console_{screen_, input_};
    NoResidentMemory memory_;

public:
    Installer run;
};

}  // namespace kormix
