#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kormix::fuzz {

// One input of the whole-run target. The bytes are laid out so that a seed is easy to write by
// program and a mutation of any byte still means something:
//   0       flags: bit 0 a resident copy is in memory; bit 1 the screen is also drawn on the
//           80 x 25 text-mode model; bit 2 the driver file is stored under a lower-case name;
//           bit 3 the run makes a backup; bit 4 an earlier backup lies beside the driver;
//           bit 5 the input fails (a read error) where the answers end, instead of ending
//   1, 2    length of the driver file (little-endian), cut to what follows and to 8192
//   3       the interrupt vector whose table entry points at the resident copy
//   4, 5    the resident copy's segment
//   6, 7    the resident copy's signature word (it replaces the file's at offset 4)
//   8, 9    the resident copy's active word (it replaces the file's at offset 14)
//   10      the file fault, modulo 4: none; the n-th file operation fails; every write comes
//           short; another program changes the file just before the save opens it
//   11      n for the failing operation; for the change, which one (see FileChange)
//   12 ...  the driver file, then the answers typed at the console
enum class FileFault : uint8_t { none, failing_operation, short_writes, changed_before_save };

// What the other program does, by n modulo 4.
enum class FileChange : uint8_t { flip_a_byte, truncate, grow, replace };

struct RunCase {
    static constexpr size_t header_size = 12;
    static constexpr size_t max_driver_length = 8192;

    bool resident = false;
    bool text_mode_screen = false;
    bool lower_case_name = false;
    bool backup = false;
    bool earlier_backup = false;
    bool input_fails = false;
    uint8_t resident_vector = 0;
    uint16_t resident_segment = 0;
    uint16_t resident_signature = 0;
    uint16_t resident_active = 0;
    FileFault fault = FileFault::none;
    uint8_t fault_n = 0;
    std::vector<uint8_t> driver;
    std::string answers;
};

RunCase decode_run_case(const uint8_t* data, size_t size);
std::vector<uint8_t> encode_run_case(const RunCase& run_case);

}  // namespace kormix::fuzz
