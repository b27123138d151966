#pragma once

#include <cstdint>
#include <vector>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/resident_copy.h"
#include "support/temp_folder.h"

namespace kormix::testing {

// A folder holding the sample driver and, behind vector 7A, a resident copy of it in memory.img.
struct SimFolder {
    SimFolder() : driver(build_sample_driver()) {
        write_file(folder.file("TARNWICK.COM"), driver);
        place_resident(before, ResidentCopy{}, driver);
        write_file(folder.file("memory.img"), before.bytes());
    }

    FlatMemory memory_after() const { return FlatMemory(read_file(folder.file("memory.img"))); }

    TempFolder folder;
    std::vector<uint8_t> driver;
    FlatMemory before;
};

}  // namespace kormix::testing
