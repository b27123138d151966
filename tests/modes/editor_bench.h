#pragma once

#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "resident/real_mode_memory.h"
#include "run/installer.h"

namespace kormix::testing {

// One editor step on its own: an Installer whose image holds a synthesised driver, loaded and
// resolved as the run leaves it, a console that logs attributes, and the typed answers.
class EditorBench {
    StringSink sink_;
    AttributeLogScreen screen_{sink_};
    StringByteSource bytes_;
    StreamInput input_{bytes_};
    TextConsole console_{screen_, input_};
    NoResidentMemory memory_;
    MemoryDriverFiles files_;

  public:
    explicit EditorBench(const DriverSettings& settings, std::string answers = "");

    // What has been written so far, with {XX} attribute markers.
    const std::string& transcript() const { return sink_.text(); }
    // The next answer line, to show how much input a step consumed.
    std::string next_line() { return console_.read_input_line(); }
    std::vector<uint8_t> image_bytes() const;

    Installer run{console_, memory_, files_};
};

// The bytes of one block of the image.
std::vector<uint8_t> block_bytes(const DriverImage& image, size_t offset, size_t length);

}  // namespace kormix::testing
