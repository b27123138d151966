#pragma once

#include <cstdint>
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

// A driver for the colour editors. A colours word of 4 gives the 4-colour mode (row 6 of the
// 16-colour table) with every screen, cursor and drawing colour in the 4-colour form and the
// 4-colour palette; any other word is written into the 640 x 480 record as it is.
DriverSettings color_driver(uint16_t colors_word = 16, uint16_t signature = 0x4032);

// The console, the seams and one Installer on a loaded driver image, with a string of answers:
// for calling single steps.
class ColorRig {
    StringSink sink_;
    AttributeLogScreen screen_{sink_};
    StringByteSource source_;
    StreamInput input_{source_};
    TextConsole console_{screen_, input_};
    NoResidentMemory memory_;
    MemoryDriverFiles files_;

  public:
    explicit ColorRig(const DriverSettings& settings, std::string answers = "");

    Installer run{console_, memory_, files_};

    size_t color_offset(size_t k) const { return run.image.colors_ptr + k; }
    size_t cursor_offset(size_t k) const { return run.image.cursor_colors_ptr + k; }
    size_t palette_offset(size_t k) const { return run.image.palette_ptr + k; }
    size_t config_offset(size_t k) const { return run.image.config_ptr + k; }
    uint8_t byte(size_t offset) const { return run.image.byte(offset); }
    uint8_t entry(int n) const { return run.image.byte(run.image.drawing_entry(n)); }
    void set_entry(int n, uint8_t value) { run.image.set_byte(run.image.drawing_entry(n), value); }
    std::vector<uint8_t> drawing_table() const;
    std::vector<uint8_t> bytes() const;  // the whole image

    const std::string& transcript() const { return sink_.text(); }
    std::string plain() const;
    size_t count(const std::string& text) const;  // occurrences in the plain transcript
};

}  // namespace kormix::testing
