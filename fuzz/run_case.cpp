/*
 * Turns the flat bytes of a fuzz input into a run case and back again. The decoder accepts input
 * of any length, and the encoder writes the same layout, so an offset or flag bit has to be
 * changed in both functions together. A case that is encoded and then decoded comes back equal as
 * long as its driver holds at most max_driver_length bytes.
 */
#include "run_case.h"

#include <algorithm>

namespace kormix::fuzz {

namespace {

uint16_t word_at(const uint8_t* data, size_t offset) {
    return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

// Both bytes must already exist, because this writes by index and does not grow the vector: 0x1234
// at offset 4 puts 0x34 in byte 4 and 0x12 in byte 5.
void put_word(std::vector<uint8_t>& bytes, size_t offset, uint16_t word) {
    bytes[offset] = static_cast<uint8_t>(word & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

RunCase decode_run_case(const uint8_t* data, size_t size) {
    RunCase run_case;
    if (size < RunCase::header_size) {
        // Too short for a header: all of it is typed at the console, with no driver file.
        run_case.answers.assign(reinterpret_cast<const char*>(data), size);
        return run_case;
    }
    const uint8_t flags = data[0];
    run_case.resident = (flags & 1) != 0;
    run_case.text_mode_screen = (flags & 2) != 0;
    run_case.lower_case_name = (flags & 4) != 0;
    run_case.backup = (flags & 8) != 0;
    run_case.earlier_backup = (flags & 16) != 0;
    run_case.input_fails = (flags & 32) != 0;
    run_case.resident_vector = data[3];
    run_case.resident_segment = word_at(data, 4);
    run_case.resident_signature = word_at(data, 6);
    run_case.resident_active = word_at(data, 8);
    // The remainder keeps the cast within the four named faults: a byte of 7 gives 3,
    // changed_before_save.
    run_case.fault = static_cast<FileFault>(data[10] % 4);
    run_case.fault_n = data[11];
    const size_t rest = size - RunCase::header_size;
    // The smallest of the three wins: 20 input bytes with a length word of 100 leave 8 after the
    // header, so the driver takes those 8 and the answers are empty.
    const size_t length =
        std::min({static_cast<size_t>(word_at(data, 1)), rest, RunCase::max_driver_length});
    const uint8_t* driver = data + RunCase::header_size;
    run_case.driver.assign(driver, driver + length);
    run_case.answers.assign(reinterpret_cast<const char*>(driver + length), rest - length);
    return run_case;
}

std::vector<uint8_t> encode_run_case(const RunCase& run_case) {
    std::vector<uint8_t> bytes(RunCase::header_size);
    bytes[0] =
        static_cast<uint8_t>((run_case.resident ? 1 : 0) | (run_case.text_mode_screen ? 2 : 0) |
                             (run_case.lower_case_name ? 4 : 0) | (run_case.backup ? 8 : 0) |
                             (run_case.earlier_backup ? 16 : 0) | (run_case.input_fails ? 32 : 0));
    put_word(bytes, 1, static_cast<uint16_t>(run_case.driver.size()));
    bytes[3] = run_case.resident_vector;
    put_word(bytes, 4, run_case.resident_segment);
    put_word(bytes, 6, run_case.resident_signature);
    put_word(bytes, 8, run_case.resident_active);
    bytes[10] = static_cast<uint8_t>(run_case.fault);
    bytes[11] = run_case.fault_n;
    bytes.insert(bytes.end(), run_case.driver.begin(), run_case.driver.end());
    bytes.insert(bytes.end(), run_case.answers.begin(), run_case.answers.end());
    return bytes;
}

}  // namespace kormix::fuzz
