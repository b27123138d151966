#pragma once

#include <string>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "image/memory_driver_files.h"
#include "resident/real_mode_memory.h"
#include "run/installer.h"

namespace kormix::testing {

// An Installer over in-memory files, a string of answers and an attribute log, for testing
// single steps.
struct StepFixture {
    explicit StepFixture(std::string answers = "") : bytes(std::move(answers)), input(bytes) {}

    std::string output() const { return sink.text(); }

    StringSink sink;
    AttributeLogScreen screen{sink};
    StringByteSource bytes;
    StreamInput input;
    TextConsole console{screen, input};
    NoResidentMemory memory;
    MemoryDriverFiles files;
    Installer run{console, memory, files};
};

}  // namespace kormix::testing
