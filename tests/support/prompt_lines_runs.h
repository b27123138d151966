#pragma once

// Whole-program runs that change one byte of the sample driver, the number of command prompt
// lines, so that what a run wrote is plain to see.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_builder.h"

namespace kormix::testing {

inline const std::string name_prompt = "Enter name of driver to be modified [TARNWICK.COM ]:";
constexpr size_t prompt_lines_offset = 0x62;  // the sample driver's ConfigBlock +2
// After the name: the vector, both menus and the colour model kept, 7 prompt lines, no colours.
inline const std::string seven_lines = "\n\n\n\n7\nN\nN\nN\n";

inline std::vector<uint8_t> driver_with_lines(uint8_t lines) {
    std::vector<uint8_t> bytes = build_sample_driver();
    bytes[prompt_lines_offset] = lines;
    return bytes;
}

}  // namespace kormix::testing
