// The WebAssembly module: kormix-install and kormix-install-sim as the page and node start them.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "console/driver_save_notes.h"
#include "console/svg_picture.h"
#include "console/text_console.h"
#include "driver_builder.h"
#include "image/driver_image.h"
#include "memory/flat_memory.h"
#include "platform/web/web_platform.h"
#include "run/command_line.h"
#include "run/image_start.h"
#include "run/installation_run.h"
#include "run/program_start.h"
#include "simulator.h"

namespace {

// The vector the driver's header names, pointing at this segment, where the copy lies as DOS
// loads a .COM program: file offset x at segment:(100h + x).
constexpr uint16_t resident_segment = 0x2000;
// The most a .COM program holds, all of it in its one segment.
constexpr size_t largest_program = 0x10000 - kormix::program_base;

// A simulated PC's memory holding an active resident copy of `driver`.
std::vector<uint8_t> resident_memory(const uint8_t* driver, size_t length) {
    std::vector<uint8_t> memory(kormix::FlatMemory::size);
    const auto byte = [&](size_t offset) -> uint8_t {
        return offset < length ? driver[offset] : 0;
    };
    const auto word = [&](size_t offset) { return byte(offset) | (byte(offset + 1) << 8); };
    const size_t vector_at = static_cast<size_t>(word(kormix::header::vector_pointer)) -
                             kormix::program_base + kormix::field::vector_number;
    const uint8_t vector = byte(vector_at);
    memory[vector * 4 + 2] = resident_segment & 0xFF;
    memory[vector * 4 + 3] = resident_segment >> 8;
    for (size_t x = 0; x < length && x < largest_program; ++x) {
        memory[kormix::FlatMemory::linear(
            resident_segment, static_cast<uint16_t>(kormix::program_base + x))] = driver[x];
    }
    // Active, so that the update's own pause for a key comes.
    memory[kormix::FlatMemory::linear(resident_segment,
                                      kormix::program_base + kormix::header::active_word)] |= 1;
    return memory;
}

// The driver's bytes as the run will find them under `name`, none when it cannot be read (the
// run then stops at its load with its own message).
std::vector<uint8_t> driver_bytes(kormix::DriverFiles& files, const std::string& name) {
    std::vector<uint8_t> bytes(largest_program);
    const std::optional<std::string> found = files.find(name);
    std::unique_ptr<kormix::DriverFile> file = found ? files.open_read_only(*found) : nullptr;
    const long got = file ? file->read(bytes.data(), bytes.size()) : 0;
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (file) {
        file->close();
    }
    return bytes;
}

// The simulator's dialogue on the page's own screen, on a simulated PC whose memory holds an
// active copy of the driver as it is now, as the simulator's --memory file of that copy would.
// The memory lives in this run alone, so no file of the page's can meet a name of the user's.
int run_on_resident_copy(int argc, char** argv, kormix::WebPlatform& platform) {
    constexpr kormix::Program program = kormix::Program::simulator;
    kormix::CommandLine command_line;
    if (const std::optional<int> answered =
            kormix::answer_command_line(program, argc, argv, platform, command_line)) {
        return *answered;
    }
    kormix::TextSink& errors = platform.errors();
    if (!command_line.run.driver || command_line.by_name() || command_line.show ||
        command_line.memory_file || command_line.screenshot) {
        const std::string line = kormix::refusal_line(
            program,
            "a dialogue on a resident copy takes the driver's name and no view, "
            "settings, memory file or picture");
        errors.write(line.data(), line.size());
        errors.flush();
        return kormix::exit_bad_arguments;
    }
    // With --image the driver is a file inside the disk image, as for the simulator itself.
    std::optional<int> refused;
    const std::unique_ptr<kormix::ImageDriverFiles> image =
        kormix::open_image_files(program, platform, command_line, refused);
    if (refused) {
        return *refused;
    }
    kormix::DriverFiles& files =
        image ? static_cast<kormix::DriverFiles&>(*image) : platform.files();
    const std::vector<uint8_t> driver = driver_bytes(files, *command_line.run.driver);
    kormix::FlatMemory memory(resident_memory(driver.data(), driver.size()));
    const std::unique_ptr<kormix::Screen> screen = platform.dialogue_screen(command_line.color);
    kormix::TextConsole console(*screen, platform.keyboard());
    kormix::Installer run(console, memory, files);
    const std::unique_ptr<kormix::ProgramFace> face =
        kormix::program_face(program, command_line, nullptr, nullptr, errors);
    const int status = kormix::run_installation(run, command_line.run, *face);
    kormix::tell_image_detail(program, errors, image.get(), status);
    const bool written =
        status == kormix::exit_completed && !command_line.run.dry_run && !face->unchanged();
    return kormix::finish_output(program, platform.out(), errors, status, written);
}

// The bytes a string of code points 0 to 255 stands for, each code point one byte (as node's
// latin1 keeps them); none when `text` is not such a string.
std::optional<std::string> bytes_of_code_points(const std::string& text) {
    std::string bytes;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            bytes.push_back(static_cast<char>(byte));
        } else if ((byte == 0xC2 || byte == 0xC3) && at + 1 < text.size() &&
                   (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
            // Two bytes of UTF-8 hold code points 80 to FF in 110000xx 10xxxxxx.
            bytes.push_back(static_cast<char>(((byte & 0x03) << 6) |
                                              (static_cast<unsigned char>(text[++at]) & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// The command line after the program's name: "argBytes" holds each word's bytes as code points
// 0 to 255, so that a name that is no UTF-8 arrives as it was given; "args" holds the words as
// text. False when a word is neither.
bool words_of(const nlohmann::json& asked, std::vector<std::string>& words) {
    const bool as_bytes = asked.contains("argBytes");
    const nlohmann::json& given =
        as_bytes ? asked["argBytes"] : asked.value("args", nlohmann::json());
    if (given.is_null()) {
        return true;
    }
    if (!given.is_array()) {
        return false;
    }
    for (const auto& word : given) {
        if (!word.is_string()) {
            return false;
        }
        if (!as_bytes) {
            words.push_back(word.get<std::string>());
        } else if (const std::optional<std::string> bytes =
                       bytes_of_code_points(word.get<std::string>())) {
            words.push_back(*bytes);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

// One run. `request` is a JSON object: "program" ("kormix-install" or "kormix-install-sim"),
// "args" or "argBytes" (the command line after the program's name, see words_of), "page" (the
// page's screen rather than a console), "resident" (the simulator's dialogue on a PC holding an
// active copy of the driver), and for a console "terminal", "NO_COLOR" and "TERM". Returns the
// exit status. A module instance runs one dialogue: the host makes a fresh one for each run.
EMSCRIPTEN_KEEPALIVE int kormix_run(const char* request) {
    const nlohmann::json asked = nlohmann::json::parse(request, nullptr, false);
    if (!asked.is_object()) {
        return kormix::exit_bad_arguments;
    }
    kormix::WebRun run;
    run.page = asked.value("page", false);
    run.output_is_terminal = asked.value("terminal", false);
    if (asked.contains("NO_COLOR") && asked["NO_COLOR"].is_string()) {
        run.no_color = asked["NO_COLOR"].get<std::string>();
    }
    if (asked.contains("TERM") && asked["TERM"].is_string()) {
        run.term = asked["TERM"].get<std::string>();
    }
    const std::string program = asked.value("program", "kormix-install");
    std::vector<std::string> words{program};
    if (!words_of(asked, words)) {
        return kormix::exit_bad_arguments;
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const std::unique_ptr<kormix::WebPlatform> platform = kormix::make_web_platform(run);
    int status = 0;
    if (program == "kormix-install-sim" && asked.value("resident", false)) {
        status = run_on_resident_copy(argc, argv.data(), *platform);
    } else if (program == "kormix-install-sim") {
        status = kormix::run_simulator_program(argc, argv.data(), *platform);
    } else {
        status = kormix::run_installer_program(argc, argv.data(), *platform);
    }
    // What the run wrote is handed back only now; a file the host would not take is no success.
    if (!platform->put_back_files() && status == kormix::exit_completed) {
        return kormix::exit_fatal_stop;
    }
    return status;
}

// What a run ended now by a termination signal says on standard error about the driver file
// (none while a save that has begun may have changed it), as the native programs' handlers say.
// node's handlers call it between two of the run's waits, never in the middle of a save.
EMSCRIPTEN_KEEPALIVE const char* kormix_driver_outcome() {
    return kormix::driver_outcome_message();
}

// A simulated PC's memory holding an active resident copy of `driver` (length bytes) in the
// FlatMemory::size bytes at `memory`: the memory a resident run of the page works on.
EMSCRIPTEN_KEEPALIVE void kormix_place_resident(const uint8_t* driver, size_t length,
                                                uint8_t* memory) {
    const std::vector<uint8_t> placed = resident_memory(driver, length);
    std::memcpy(memory, placed.data(), placed.size());
}

// The sample driver, synthesised with its factory settings: its bytes, their count in `length`.
EMSCRIPTEN_KEEPALIVE const uint8_t* kormix_sample_driver(size_t* length) {
    static const std::vector<uint8_t> sample = kormix::build_sample_driver();
    *length = sample.size();
    return sample.data();
}

// The character `byte` shows on the PC's text screen, as a Unicode code point: the page draws the
// console's cells in the PC's own character set.
EMSCRIPTEN_KEEPALIVE uint32_t kormix_pc_character(int byte) {
    return kormix::pc_character(static_cast<unsigned char>(byte));
}

}  // extern "C"
