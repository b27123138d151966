// Writes the seed corpora of the fuzz targets: small synthesised drivers with answer scripts that
// walk each branch of the dialogue, a few streams for the line reader, and settings files.
//   make-fuzz-seeds CORPUS_DIR    (writes CORPUS_DIR/installation_run, CORPUS_DIR/stream_input
//                                  and CORPUS_DIR/settings_file)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/sinks.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "modes/mode_tables.h"
#include "run/settings_view.h"
#include "run_case.h"

namespace {

using kormix::DriverSettings;
using kormix::fuzz::RunCase;

// Ends every answer with a newline, the last one too, so that each is a finished line. A blank
// answer is a bare newline: {"", "1F"} becomes "\n1F\n", while an empty list gives an empty
// string, that is, no answer at all.
std::string lines(const std::vector<std::string>& answers) {
    std::string text;
    for (const std::string& answer : answers) {
        text += answer + "\n";
    }
    return text;
}

// Answers for every question of a full dialogue: name, vector, resolution, AutoShade resolution,
// colour model, command prompt lines, then the three colour sections.
std::string full_dialogue(const std::string& vector, const std::string& resolution,
                          const std::string& autoshade, const std::string& model,
                          const std::string& prompt_lines, int color_range,
                          const std::string& background) {
    // The answers stand in the order in which the questions are asked, so one added or left out
    // here shifts all that follow. A whole script comes to 302 lines: these 7, then 21 colours, a
    // y, 16 hex values, another y, and the background with 255 colours.
    std::vector<std::string> answers{"", vector, resolution, autoshade, model, prompt_lines, "y"};
    for (int i = 0; i < 21; ++i) {
        // The remainder keeps each number within 0 to color_range - 1, so color_range must not be
        // zero. With 16 the answers after the background run 5, 10, 15, 4, 9; with 4 they run 1,
        // 2, 3, 0.
        answers.push_back(i == 0 ? background : std::to_string((i * 5) % color_range));
    }
    answers.push_back("y");
    // Sixteen values that mix upper and lower case and one and two digits, with FF, -1 and 7F
    // among them, so that one script tries many forms of a hex answer.
    const char* hex[] = {"00", "3f", "1A", "7",  "2b", "FF", "-1", "10",
                         "3e", "04", "c",  "02", "33", "01", "05", "7F"};
    for (const char* h : hex) {
        answers.push_back(h);
    }
    answers.push_back("y");
    // The background comes first, and the loop starts at 1 to follow it, which makes 256 answers
    // in this section. As 7 shares no factor with 16 or 4, the numbers pass through every colour
    // of either range: 7, 14, 5, 12 and so on for 16.
    answers.push_back(background);
    for (int n = 1; n <= 255; ++n) {
        answers.push_back(std::to_string((n * 7) % color_range));
    }
    return lines(answers);
}

std::vector<uint8_t> small_driver(DriverSettings settings = DriverSettings{}) {
    // 0x1B0 is 432, so 512 bytes leave 80 after the last block of the sample. The settings are a
    // copy, so the caller's own keep their length and can be built again at another one.
    settings.file_length = 512;  // the sample's blocks end at 0x1B0
    return kormix::build_driver(settings);
}

// Fills in only the driver and the answers. The other fields keep the defaults of RunCase, and the
// callers set faults, backup or screen on the result.
RunCase plain(std::vector<uint8_t> driver, std::string answers) {
    RunCase run_case;
    run_case.driver = std::move(driver);
    run_case.answers = std::move(answers);
    return run_case;
}

// Adds a loaded copy to a finished case. The vector should be the one the run saves: the check in
// the installation target looks the copy up through the table entry of the saved number. Segment
// 0x2000 puts the copy at linear 0x20100, far above the vector table, which ends at 0x3FF.
RunCase resident(RunCase run_case, uint8_t vector, uint16_t signature, uint16_t active) {
    run_case.resident = true;
    run_case.resident_vector = vector;
    run_case.resident_segment = 0x2000;
    run_case.resident_signature = signature;
    run_case.resident_active = active;
    return run_case;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The file is closed first, so it is closed even after a short write, and an error that
    // appears only when the buffer is flushed still counts. An empty vector is no failure: it
    // writes 0 of 0 bytes and leaves an empty file.
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds CORPUS_DIR\n");
        return 2;
    }
    // The folders are made parent first, and the parent of CORPUS_DIR itself has to exist already.
    // The results of mkdir are not looked at: a folder from an earlier run is welcome, and one
    // that could not be made shows when write_file cannot open a seed in it.
    const std::string root = argv[1];
    const std::string run_dir = root + "/installation_run";
    const std::string stream_dir = root + "/stream_input";
    ::mkdir(root.c_str(), 0755);
    ::mkdir(run_dir.c_str(), 0755);
    ::mkdir(stream_dir.c_str(), 0755);
    const std::string settings_dir = root + "/settings_file";
    ::mkdir(settings_dir.c_str(), 0755);

    // Only the first six answers and the two backgrounds are blank here. The y answers, the colour
    // numbers and the hex values are in this script as well.
    const std::string keep_all = full_dialogue("", "", "", "", "", 16, "");
    const std::string every_answer = full_dialogue("7A", "1", "1", "", "3", 16, "7");
    DriverSettings older;
    older.signature = 0x6160;
    DriverSettings not_a_driver;
    not_a_driver.signature = 0x3240;
    DriverSettings below_base;
    // Taken less the program base of 0x100 in 16 bits, this pointer wraps round to offset 0xFF80,
    // or 65408, far behind a file of 512 bytes.
    below_base.colors_pointer = 0x0080;
    DriverSettings past_end;
    past_end.file_length = 0x1A0;  // the palette block reaches past the file
    DriverSettings overlapping;    // blocks over the header and over one another
    // Less the base of 0x100, these three pointers lead to the file offsets 0, 8 and 16.
    overlapping.resolution_pointer = 0x0100;
    overlapping.config_pointer = 0x0108;
    overlapping.colors_pointer = 0x0110;
    DriverSettings four_color;  // already in the 1024 x 768 mode of 4 colours
    std::copy(kormix::mode_table_16[5].begin(), kormix::mode_table_16[5].end(),
              four_color.resolution.begin());
    // This one is handed to build_driver directly, because small_driver would set the length to
    // 512.
    DriverSettings twenty_bytes;
    twenty_bytes.file_length = 20;

    // The first of each pair becomes the file name, so it must be unique, or the later seed
    // overwrites the earlier. The colour range given to full_dialogue goes with the mode chosen: 4
    // keeps the numbers within 0 to 3. Where lines(...) stands before keep_all, the blank name and
    // vector of keep_all answer whatever is asked next.
    const std::vector<std::pair<std::string, RunCase>> run_seeds = {
        {"empty-input", plain(small_driver(), "")},
        {"keep-everything", plain(small_driver(), keep_all)},
        {"every-answer", plain(small_driver(), every_answer)},
        {"four-colours", plain(small_driver(), full_dialogue("", "6", "3", "1", "5", 4, "2"))},
        {"back-to-sixteen", plain(small_driver(four_color), full_dialogue("", "7", "5", "2", "", 16, "0"))},
        {"colour-model-9", plain(small_driver(), full_dialogue("", "5", "2", "1", "24", 16, "12"))},
        {"junk-answers",
         plain(small_driver(),
               lines({"", "", "-1", "99", "x", "+5", "   ", "7x", "y", "   ", "", "n", "Y",
                      std::string(200, '9'), "3\r", "\r", "\x80\xff", std::string("4\0x", 3),
                      "Yes"}) + std::string(300, '\n'))},
        {"bad-vector", plain(small_driver(), lines({"", "x", "1"}))},
        {"blank-vector", plain(small_driver(), lines({"", " 1F"}))},
        {"new-vector", plain(small_driver(), lines({"", "1f"}) + keep_all)},
        {"older-kind", plain(small_driver(older), lines({"", "", "4", "", "9"}))},
        {"not-a-driver", plain(small_driver(not_a_driver), "")},
        {"pointer-below-base", plain(small_driver(below_base), "")},
        {"block-past-end", plain(small_driver(past_end), "")},
        {"overlapping-blocks", plain(small_driver(overlapping), every_answer)},
        {"twenty-bytes", plain(kormix::build_driver(twenty_bytes), "")},
        {"longer-than-image", plain(kormix::build_sample_driver(), every_answer)},
        {"no-such-file", plain(small_driver(), lines({"NOSUCH"}))},
        {"long-name", plain(small_driver(), lines({std::string(150, 'N')}))},
        {"name-crlf", plain(small_driver(), "TARNWICK.COM\r\n")},
        {"resident-idle", resident(plain(small_driver(), every_answer), 0x7A, 0x4032, 0)},
        {"resident-active",
         resident(plain(small_driver(), "\nkk\n1\n3\ny\n5\n\n\n"), 0x7A, 0x4032, 1)},
        {"resident-older", resident(plain(small_driver(), every_answer), 0x7A, 0x6160, 0)},
        {"resident-older-busy", resident(plain(small_driver(), keep_all), 0x7A, 0x6160, 3)},
        {"resident-new-vector",
         resident(plain(small_driver(), lines({"", "1F"}) + keep_all), 0x1F, 0x4032, 0)},
        {"resident-at-zero", [&] {
             RunCase c = resident(plain(small_driver(), every_answer), 0x7A, 0x4032, 0);
             // Set after resident(), which always puts 0x2000 here. The 512 bytes then cover 0x100
             // to 0x2FF, and the segment word of vector 0x7A, at 4 * 122 + 2 = 0x1EA, lies among
             // them. The target writes that word last, so the entry still leads to the copy.
             c.resident_segment = 0;  // the copy lies over the vector table
             return c;
         }()},
    };
    // In each update below, write_file stands to the left of && ok, so it is called even after an
    // earlier failure: one bad file costs only its own seed, and the exit status still tells of
    // it.
    bool ok = true;
    for (const auto& [name, run_case] : run_seeds) {
        // The target takes its input apart with decode_run_case, so a seed has to be encoded to
        // match; a bare driver would be read as something else.
        ok = write_file(run_dir + "/" + name, kormix::fuzz::encode_run_case(run_case)) && ok;
    }
    RunCase on_screen = plain(small_driver(), every_answer);
    on_screen.text_mode_screen = true;
    ok = write_file(run_dir + "/text-mode-screen", kormix::fuzz::encode_run_case(on_screen)) && ok;
    // The target names the file tarnwick.com in this case, so the answer differs from it in case
    // and also lacks the extension.
    RunCase lower = plain(small_driver(), lines({"TARNWICK"}));
    lower.lower_case_name = true;
    ok = write_file(run_dir + "/lower-case-file", kormix::fuzz::encode_run_case(lower)) && ok;

    // The answers failing, where they would end, before the name, after it and mid-dialogue.
    const std::string cut_answers[] = {"", lines({""}), lines({"", "7A", "1"})};
    for (size_t n = 0; n < std::size(cut_answers); ++n) {
        RunCase failing_input = plain(small_driver(), cut_answers[n]);
        // The error comes only once the answers are used up: at the first read for number 0, after
        // the blank name for number 1, and after name, vector and resolution for number 2.
        failing_input.input_fails = true;
        ok = write_file(run_dir + "/input-fails-" + std::to_string(n),
                        kormix::fuzz::encode_run_case(failing_input)) &&
             ok;
    }

    // The same run with each kind of file fault, the failing operation at each step of the file's
    // life (the opens, reads, identity checks, writes, flushes and closes of load, save and the
    // putting back).
    for (int n = 1; n <= 16; ++n) {
        RunCase failing = plain(small_driver(), every_answer);
        failing.fault = kormix::fuzz::FileFault::failing_operation;
        failing.fault_n = static_cast<uint8_t>(n);
        ok = write_file(run_dir + "/failing-operation-" + std::to_string(n),
                        kormix::fuzz::encode_run_case(failing)) &&
             ok;
    }
    // With a backup over an earlier one, the failing operation at each step of the copy too.
    for (int n = 1; n <= 24; n += 2) {
        RunCase failing = plain(small_driver(), every_answer);
        failing.backup = true;
        // The loop takes the odd numbers from 1 to 23, and this holds for 1, 5, 9, 13, 17 and 21.
        // So six of the twelve seeds have an earlier backup to replace, and the six between them
        // have none.
        failing.earlier_backup = n % 4 == 1;
        failing.fault = kormix::fuzz::FileFault::failing_operation;
        failing.fault_n = static_cast<uint8_t>(n);
        ok = write_file(run_dir + "/backup-failing-operation-" + std::to_string(n),
                        kormix::fuzz::encode_run_case(failing)) &&
             ok;
    }
    // Asks for a backup although the save is to be refused; the target then demands that the
    // earlier backup is still there, unaltered.
    RunCase backup_changed = plain(small_driver(), every_answer);
    backup_changed.backup = true;
    backup_changed.earlier_backup = true;
    backup_changed.fault = kormix::fuzz::FileFault::changed_before_save;
    ok = write_file(run_dir + "/backup-changed-before-save",
                    kormix::fuzz::encode_run_case(backup_changed)) &&
         ok;
    RunCase short_writes = plain(small_driver(), every_answer);
    short_writes.fault = kormix::fuzz::FileFault::short_writes;
    ok = write_file(run_dir + "/short-writes", kormix::fuzz::encode_run_case(short_writes)) && ok;
    for (int n = 0; n < 4; ++n) {
        RunCase changed = plain(small_driver(), every_answer);
        changed.fault = kormix::fuzz::FileFault::changed_before_save;
        // The target picks the kind of change by fault_n % 4. As 40 is a multiple of 4, the values
        // 40 to 43 give 0 to 3, one seed for each kind. The same number also serves as the place
        // of the flipped byte and as the value of the appended one.
        changed.fault_n = static_cast<uint8_t>(n + 40);
        ok = write_file(run_dir + "/changed-before-save-" + std::to_string(n),
                        kormix::fuzz::encode_run_case(changed)) &&
             ok;
    }

    // Stream seeds: capacity byte, chunk seed byte, then the stream.
    const std::vector<std::pair<std::string, std::string>> stream_seeds = {
        {"lines", std::string("\x4F\x01", 2) + "abc\ndef\r\n\r\rx\n\ny"},
        {"nul-bytes", std::string("\x4F\x02", 2) + std::string("ab\0cd\n\0\nef\r\0\r\n", 14)},
        {"long-line", std::string("\x4F\x03", 2) + std::string(300, 'L') + "\nshort\n"},
        {"small-buffer", std::string("\x02\x04", 2) + "xyz\r\nq\n\r"},
        {"carriage-return-at-end", std::string("\x4F\x05", 2) + "end\r"},
    };
    for (const auto& [name, stream] : stream_seeds) {
        ok = write_file(stream_dir + "/" + name,
                        std::vector<uint8_t>(stream.begin(), stream.end())) &&
             ok;
    }

    // Settings file seeds: the driver's choice byte (16 colours, 4 colours, the older kind), then
    // the file: what --show prints for each, as text and as JSON, and a few lines by hand.
    const char* kinds[] = {"sixteen", "four", "older"};
    DriverSettings older_driver;
    older_driver.signature = 0x6160;
    // The order must be that of kinds and of the choice byte: 0 for sixteen colours, 1 for four, 2
    // for the older kind. These drivers have the length their settings give, not the 512 bytes of
    // small_driver.
    const std::vector<uint8_t> drivers[] = {kormix::build_driver(DriverSettings{}),
                                            kormix::build_driver(four_color),
                                            kormix::build_driver(older_driver)};
    for (int choice = 0; choice < 3; ++choice) {
        for (const bool json : {false, true}) {
            kormix::MemoryDriverFiles files;
            files.add_file("TARNWICK.COM", drivers[choice]);
            kormix::StringSink out;
            kormix::StringSink errors;
            kormix::show_settings(kormix::Program::installer, files, std::nullopt, json, out,
                                  errors);
            // The choice byte goes first, so that the settings are tried on the kind of driver
            // they were printed from. It is built by count because choice 0 is a NUL byte, which a
            // literal would lose. Choice 1 with JSON gives show-four.json, beginning with byte 1.
            const std::string seed = std::string(1, static_cast<char>(choice)) + out.text();
            ok = write_file(settings_dir + "/show-" + kinds[choice] + (json ? ".json" : ".conf"),
                            std::vector<uint8_t>(seed.begin(), seed.end())) &&
                 ok;
        }
    }
    // The outer brace counts as a level: 1 + 30 makes 31 and 1 + 32 makes 33. In the UTF-16 seed
    // the literal is split before the digit 1, since \01 would be read as a single octal escape,
    // and the length of 10 keeps its NUL bytes.
    const std::vector<std::pair<std::string, std::string>> settings_seeds = {
        {"by-hand", std::string(1, '\0') +
                        "# mine\nvector = 61\nresolution=800x600\nscreen.border=[7]\n"
                        "drawing.background=3\nscreen.graphics-background=5\npalette.15=ff\n"},
        {"four-colour-values", std::string(1, '\1') + "screen.border=6\ndrawing.9=-1\n"},
        {"json-by-hand", std::string(1, '\0') +
                             "{\"format\": 1, \"resolution\": {\"row\": null, \"width\": 640, "
                             "\"height\": 480, \"colors\": 16}, \"palette\": [1, \"[2]\"]}"},
        // Nesting just within the limit, just past it and far past it.
        {"json-deep-31", std::string(1, '\0') + "{\"format\": 1, \"facts\": " +
                             std::string(30, '[') + std::string(30, ']') + "}"},
        {"json-deep-33", std::string(1, '\0') + "{\"format\": 1, \"vector\": " +
                             std::string(32, '[') + std::string(32, ']') + "}"},
        {"json-deep-8000",
         std::string(1, '\0') + "{\"format\": 1, \"screen\": " + std::string(8000, '{') + "}"},
        {"json-twice", std::string(1, '\0') + "{\"format\": 1, \"screen\": {\"border\": 1, "
                                              "\"border\": 2}, \"format\": 1}"},
        {"json-after-nul",
         std::string(1, '\0') + "{\"format\": 1}" + std::string(1, '\0') + "{\"vector\": 98}"},
        {"json-types", std::string(1, '\0') + "{\"format\": 1.0, \"vector\": \"97\", "
                                              "\"prompt-lines\": 5e0, \"driver\": 7}"},
        {"byte-order-mark", std::string(1, '\0') + "\xEF\xBB\xBF{\"format\": 1, \"vector\": 123}"},
        {"utf-16", std::string(1, '\0') + std::string("\xFF\xFEx\0=\0"
                                                      "1\0\n\0",
                                                      10)},
    };
    for (const auto& [name, file] : settings_seeds) {
        ok =
            write_file(settings_dir + "/" + name, std::vector<uint8_t>(file.begin(), file.end())) &&
            ok;
    }
    // One seed that could not be written is enough for status 1, so a build step can notice an
    // incomplete corpus.
    return ok ? 0 : 1;
}
