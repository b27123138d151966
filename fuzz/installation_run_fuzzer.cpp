// The whole dialogue in-process: arbitrary driver bytes, answers and resident copy in, and the
// run's promises about the file and the memory checked afterwards. A broken promise aborts, so
// libFuzzer reports it like a crash.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/tee_screen.h"
#include "console/text_console.h"
#include "console/text_mode_screen.h"
#include "image/driver_image.h"
#include "image/memory_driver_files.h"
#include "memory/flat_memory.h"
#include "modes/mode_tables.h"
#include "run/installation_run.h"
#include "run_case.h"

namespace kormix::fuzz {
namespace {

// The answers, then, when asked for, a read error where their end would be.
class AnswerSource : public StringByteSource {
public:
    AnswerSource(std::string answers, bool fails)
        : StringByteSource(std::move(answers)), fails_(fails) {}
    size_t read(uint8_t* buffer, size_t capacity) override {
        const size_t got = StringByteSource::read(buffer, capacity);
        if (got == 0 && capacity > 0 && fails_) {
            throw InputFailure{"Input/output error"};
        }
        return got;
    }

private:
    bool fails_;
};

void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// The block offsets as the header words of the untouched file give them.
struct Offsets {
    size_t vector, resolution, config, cursor_colors, autoshade, colors, palette;
};

Offsets offsets_of(const std::vector<uint8_t>& driver) {
    DriverImage header;
    std::copy_n(driver.begin(), std::min(driver.size(), DriverImage::size), header.data());
    auto offset = [&header](size_t word) {
        return static_cast<size_t>(static_cast<uint16_t>(header.image_word(word) - program_base));
    };
    return Offsets{offset(header::vector_pointer),    offset(header::resolution_pointer),
                   offset(header::config_pointer),    offset(header::cursor_colors_pointer),
                   offset(header::autoshade_pointer), offset(header::colors_pointer),
                   offset(header::palette_pointer)};
}

// Every byte that some step of the dialogue may change in the file.
std::vector<bool> writable_bytes(const Offsets& at) {
    std::vector<bool> writable(DriverImage::size);
    auto mark = [&writable](size_t from, size_t count) {
        for (size_t i = from; i < from + count && i < writable.size(); ++i) {
            writable[i] = true;
        }
    };
    mark(at.vector + field::vector_number, 1);
    mark(at.resolution, std::tuple_size<ModeRow16>::value);  // the menu writes a whole record
    mark(at.config + field::command_prompt_lines, 1);
    mark(at.cursor_colors, block_size::cursor_colors);
    mark(at.autoshade, block_size::autoshade);
    mark(at.colors, field::graphics_background + 1);
    mark(at.colors + field::drawing_color_table, 256);
    mark(at.palette, block_size::palette);
    return writable;
}

// The simulated megabyte with a log of every byte the run writes, so the checks need not compare
// a megabyte, and the next input finds it cleared again.
class RecordingMemory : public RealModeMemory {
public:
    struct Write {
        size_t address;
        uint8_t value;
    };

    explicit RecordingMemory(FlatMemory& flat) : flat_(flat) {}
    uint16_t read_far_word(uint16_t segment, uint16_t offset) override {
        return flat_.read_far_word(segment, offset);
    }
    void write_far_byte(uint16_t segment, uint16_t offset, uint8_t value) override {
        writes_.push_back(Write{FlatMemory::linear(segment, offset), value});
        flat_.write_far_byte(segment, offset, value);
    }
    const std::vector<Write>& writes() const { return writes_; }

private:
    FlatMemory& flat_;
    std::vector<Write> writes_;
};

// The copy of the driver that was loaded earlier: its bytes at segment:0x100, its own signature
// and active word, and the vector table entry that leads to it. Returns the addresses it set.
std::vector<size_t> place_resident_copy(FlatMemory& memory, const RunCase& run_case) {
    std::vector<size_t> placed;
    auto put = [&memory, &placed](uint16_t segment, uint16_t offset, uint8_t value) {
        memory.write_far_byte(segment, offset, value);
        placed.push_back(FlatMemory::linear(segment, offset));
    };
    auto put_word = [&put](uint16_t segment, uint16_t offset, uint16_t word) {
        put(segment, offset, static_cast<uint8_t>(word & 0xFF));
        put(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(word >> 8));
    };
    const uint16_t segment = run_case.resident_segment;
    for (size_t x = 0; x < run_case.driver.size(); ++x) {
        put(segment, static_cast<uint16_t>(program_base + x), run_case.driver[x]);
    }
    put_word(segment, program_base + header::signature, run_case.resident_signature);
    put_word(segment, program_base + header::active_word, run_case.resident_active);
    put_word(0, static_cast<uint16_t>(4 * run_case.resident_vector + 2), segment);
    return placed;
}

// What the resident update may write, given the memory before the run and the vector number as
// saved: the saved byte at offset i, at segment:(0x100 + i), by address.
std::unordered_map<size_t, uint8_t> resident_copy(FlatMemory& before,
                                                  const std::vector<uint8_t>& file,
                                                  const Offsets& at) {
    // A completed run has passed the header check, so the blocks lie inside the file.
    require(at.vector < file.size(), "the vector number of a completed run lies in the file");
    const uint8_t vector_number = file[at.vector];
    const uint16_t segment = before.read_far_word(0, static_cast<uint16_t>(4 * vector_number + 2));
    const uint16_t signature = before.read_far_word(segment, program_base + header::signature);
    const uint16_t active = before.read_far_word(segment, program_base + header::active_word);
    std::unordered_map<size_t, uint8_t> copy;
    auto range = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            require(i < file.size(), "the resident copy takes only bytes that were saved");
            copy[FlatMemory::linear(segment, static_cast<uint16_t>(program_base + i))] = file[i];
        }
    };
    if (signature == signature_current) {
        if (active == 0) {
            range(at.resolution, at.config + block_size::config);
        }
        range(at.config + block_size::config, at.colors + block_size::colors);
    } else if (signature == signature_older && active == 0) {
        range(at.config, at.config + block_size::config);
        range(at.resolution, at.resolution + block_size::resolution_copy);
    }
    return copy;
}

void check_completed_run(const RunCase& run_case, const std::vector<uint8_t>& file,
                         FlatMemory& before, const RecordingMemory& memory) {
    const Offsets at = offsets_of(run_case.driver);
    const std::vector<bool> writable = writable_bytes(at);
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] != run_case.driver[i]) {
            require(i < writable.size() && writable[i],
                    "a completed run changes the file only inside the fields the steps edit");
        }
    }
    if (memory.writes().empty()) {
        return;
    }
    const std::unordered_map<size_t, uint8_t> copy = resident_copy(before, file, at);
    for (const RecordingMemory::Write& write : memory.writes()) {
        const auto allowed = copy.find(write.address);
        require(allowed != copy.end(), "memory changes only inside the resident copy's ranges");
        require(allowed->second == write.value,
                "the resident copy receives the saved byte of the same offset");
    }
}

}  // namespace
}  // namespace kormix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kormix;
    using namespace kormix::fuzz;
    const RunCase run_case = decode_run_case(data, size);

    // A megabyte is too much to build afresh for every input: the same one is used throughout,
    // and what an input set or the run wrote is cleared again at the end. `before` is a second
    // one with the copy alone, for reading the memory as the run found it.
    static FlatMemory flat;
    static FlatMemory before;
    const std::vector<size_t> placed =
        run_case.resident ? place_resident_copy(flat, run_case) : std::vector<size_t>{};
    if (run_case.resident) {
        place_resident_copy(before, run_case);
    }
    RecordingMemory memory(flat);

    const std::string file_name = run_case.lower_case_name ? "tarnwick.com" : "TARNWICK.COM";
    MemoryDriverFiles files;
    files.add_file(file_name, run_case.driver);
    const std::string backup_name = run_case.lower_case_name ? "tarnwick.bak" : "TARNWICK.BAK";
    const std::vector<uint8_t> earlier = {0xBA, 0xC0};
    if (run_case.earlier_backup) {
        files.add_file(backup_name, earlier);
    }
    std::vector<uint8_t> changed;  // what the other program left, once it has been at work
    bool other_program_done = false;
    switch (run_case.fault) {
        case FileFault::none:
            break;
        case FileFault::failing_operation:
            files.faults.fail_operation = run_case.fault_n;
            break;
        case FileFault::short_writes:
            files.faults.short_write = true;
            break;
        case FileFault::changed_before_save:
            files.before_open = [&](int open_number) {
                if (open_number != 2) {
                    return;
                }
                changed = run_case.driver;
                switch (static_cast<FileChange>(run_case.fault_n % 4)) {
                    case FileChange::flip_a_byte:
                        if (!changed.empty()) {
                            changed[run_case.fault_n % changed.size()] ^= 0x01;
                        }
                        files.change_file(file_name, changed);
                        break;
                    case FileChange::truncate:
                        changed.resize(changed.size() / 2);
                        files.change_file(file_name, changed);
                        break;
                    case FileChange::grow:
                        changed.push_back(run_case.fault_n);
                        files.change_file(file_name, changed);
                        break;
                    case FileChange::replace:
                        files.add_file(file_name, changed);
                        break;
                }
                other_program_done = true;
            };
            break;
    }
    StringSink sink;
    AttributeLogScreen log(sink);
    TextModeScreen cells;
    TeeScreen both(log, cells);
    AnswerSource bytes(run_case.answers, run_case.input_fails);
    StreamInput input(bytes);
    TextConsole console(run_case.text_mode_screen ? static_cast<Screen&>(both) : log, input);
    Installer run(console, memory, files);
    RunOptions options;
    options.backup = run_case.backup;
    struct Face : RunFace {
        bool input_failed_ = false;
        void input_failed(const std::string&) override { input_failed_ = true; }
    } face;
    const int status = run_installation(run, options, face);
    const bool input_failed = face.input_failed_;

    const std::vector<uint8_t>& file = files.contents(file_name);
    const bool announced =
        sink.text().find("AutoCAD ADI driver was successfully modified!") != std::string::npos;
    require(status == exit_completed || status == exit_fatal_stop, "the status is 0 or 1");
    // A single fault never leaves the file torn: the old bytes go back whenever writing failed.
    require(files.opens() == 0 || sink.text().find("partly written") == std::string::npos,
            "a single file fault never leaves the file partly written");
    if (input_failed) {
        require(status == exit_fatal_stop, "a failed input stops the run");
        require(file == run_case.driver, "a failed input leaves the file wholly as it was");
        require(memory.writes().empty(), "a failed input leaves the memory unchanged");
        require(!announced, "a failed input is not announced as success");
    } else if (other_program_done) {
        require(status == exit_fatal_stop, "a file changed before the save is not written");
        require(file == changed, "a file changed before the save keeps what the change left");
        require(!announced, "a refused save is not announced as success");
        require(memory.writes().empty(), "a refused save leaves the memory unchanged");
    } else if (status == exit_fatal_stop &&
               sink.text().find("could not be flushed to disk") != std::string::npos) {
        // Only the folder's flush failed, after the driver was written and its backup renamed
        // into place: both are new, and the run says they may not survive a crash.
        require(file.size() == run_case.driver.size(), "the file keeps its length");
        require(!announced, "a failed flush of the folder is not announced as success");
        check_completed_run(run_case, file, before, memory);
    } else if (status == exit_fatal_stop) {
        require(file == run_case.driver, "a fatal stop leaves the file wholly as it was");
        require(memory.writes().empty(), "a fatal stop leaves the memory unchanged");
        // Only a name that was not found is shown back, and it may read like anything.
        require(files.opens() == 0 || !announced, "a fatal stop is not announced as success");
    } else {
        require(file.size() == run_case.driver.size(), "the file keeps its length");
        require(announced, "a completed run announces its success");
        check_completed_run(run_case, file, before, memory);
    }

    // The backup: nothing but it is ever left beside the driver, and it is wholly the earlier
    // one or wholly the driver as it was before the save. A run that makes none (no --backup, or
    // a driver changed before the save) leaves the earlier one as it was.
    const bool has_backup = files.has_file(backup_name);
    require(files.names().size() == (has_backup ? 2u : 1u),
            "no file is left beside the driver but its backup");
    if (!run_case.backup || other_program_done) {
        require(has_backup == run_case.earlier_backup, "a run that makes no backup makes no file");
        require(!has_backup || files.contents(backup_name) == earlier,
                "a run that makes no backup leaves the earlier one as it was");
    } else {
        const bool kept_earlier =
            run_case.earlier_backup && has_backup && files.contents(backup_name) == earlier;
        const bool kept_driver = has_backup && files.contents(backup_name) == run_case.driver;
        require(kept_earlier || kept_driver || (!has_backup && !run_case.earlier_backup),
                "the backup is wholly the earlier one or wholly the old driver");
        require(status != exit_completed || kept_driver,
                "a completed run with --backup keeps the old driver as its backup");
    }

    for (size_t address : placed) {
        flat.bytes()[address] = 0;
        before.bytes()[address] = 0;
    }
    for (const RecordingMemory::Write& write : memory.writes()) {
        flat.bytes()[write.address] = 0;
    }
    return 0;
}
