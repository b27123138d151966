#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "dialogue/installer.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "memory/real_mode_memory.h"

namespace kormix::testing {

// One step on its own: an Installer over in-memory files, a string of typed answers and a
// console that logs attributes. Given driver settings, the image holds that driver loaded,
// checked and resolved as the run leaves it before the first editor.
class StepFixture {
    StringSink sink_;
    AttributeLogScreen screen_{sink_};
    StringByteSource bytes_;
    StreamInput input_{bytes_};
    TextConsole console_{screen_, input_};
    NoResidentMemory memory_;

public:
    explicit StepFixture(std::string answers = "");
    explicit StepFixture(const DriverSettings& settings, std::string answers = "");

    // What has been written so far, with {XX} attribute markers, and without them.
    const std::string& transcript() const { return sink_.text(); }
    std::string plain() const;
    // The next answer line, to show how much input a step consumed.
    std::string next_line() { return console_.read_input_line(); }
    std::vector<uint8_t> image_bytes() const;

    MemoryDriverFiles files;
    Installer run{console_, memory_, files};
};

// The bytes of one block of the image.
std::vector<uint8_t> block_bytes(const DriverImage& image, size_t offset, size_t length);

}  // namespace kormix::testing
