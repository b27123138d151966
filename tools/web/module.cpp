// The WebAssembly module: kormix-install and kormix-install-sim as the page and node start them.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/svg_picture.h"
#include "image/driver_image.h"
#include "memory/flat_memory.h"
#include "platform/web/web_platform.h"
#include "run/installation_run.h"
#include "run/program_start.h"
#include "simulator.h"

namespace {

// The vector the driver's header names, pointing at this segment, where the copy lies as DOS
// loads a .COM program: file offset x at segment:(100h + x).
constexpr uint16_t resident_segment = 0x2000;

}  // namespace

extern "C" {

// One run. `request` is a JSON object: "program" ("kormix-install" or "kormix-install-sim"),
// "args" (the command line after the program's name), "page" (the page's screen rather than a
// console), and for a console "terminal", "NO_COLOR" and "TERM". Returns the exit status. A module
// instance runs one dialogue: the host makes a fresh one for each run.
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
    if (asked.contains("args") && asked["args"].is_array()) {
        for (const auto& word : asked["args"]) {
            if (!word.is_string()) {
                return kormix::exit_bad_arguments;
            }
            words.push_back(word.get<std::string>());
        }
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const std::unique_ptr<kormix::WebPlatform> platform = kormix::make_web_platform(run);
    const int status = program == "kormix-install-sim"
                           ? kormix::run_simulator_program(argc, argv.data(), *platform)
                           : kormix::run_installer_program(argc, argv.data(), *platform);
    // What the run wrote is handed back only now; a file the host would not take is no success.
    if (!platform->put_back_files() && status == kormix::exit_completed) {
        return kormix::exit_fatal_stop;
    }
    return status;
}

// A simulated PC's memory holding an active resident copy of `driver` (length bytes) in the
// FlatMemory::size bytes at `memory`.
EMSCRIPTEN_KEEPALIVE void kormix_place_resident(const uint8_t* driver, size_t length,
                                                uint8_t* memory) {
    std::memset(memory, 0, kormix::FlatMemory::size);
    const auto byte = [&](size_t offset) -> uint8_t {
        return offset < length ? driver[offset] : 0;
    };
    const auto word = [&](size_t offset) { return byte(offset) | (byte(offset + 1) << 8); };
    const size_t vector_at = static_cast<size_t>(word(kormix::header::vector_pointer)) -
                             kormix::program_base + kormix::field::vector_number;
    const uint8_t vector = byte(vector_at);
    memory[vector * 4 + 2] = resident_segment & 0xFF;
    memory[vector * 4 + 3] = resident_segment >> 8;
    const size_t room = 0x10000 - kormix::program_base;
    for (size_t x = 0; x < length && x < room; ++x) {
        memory[kormix::FlatMemory::linear(
            resident_segment, static_cast<uint16_t>(kormix::program_base + x))] = driver[x];
    }
    // Active, so that the update's own pause for a key comes.
    memory[kormix::FlatMemory::linear(resident_segment,
                                      kormix::program_base + kormix::header::active_word)] |= 1;
}

// The character `byte` shows on the PC's text screen, as a Unicode code point: the page draws the
// console's cells in the PC's own character set.
EMSCRIPTEN_KEEPALIVE uint32_t kormix_pc_character(int byte) {
    return kormix::pc_character(static_cast<unsigned char>(byte));
}

}  // extern "C"
