#include "run/settings_view.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "dialogue/sections.h"
#include "driver_file/driver_file_steps.h"
#include "memory/real_mode_memory.h"

namespace kormix {

namespace {

constexpr size_t key_column = 28;
// Past this many changed drawing colours (a re-map, as a rule) the summary gives their count.
constexpr size_t drawing_changes_listed = 10;

bool is_drawing_color(const SettingKey& key) {
    return key.name.compare(0, 8, "drawing.") == 0 && key.name != "drawing.background";
}

std::string padded(std::string key) {
    key += ":";
    if (key.size() < key_column) {
        key.append(key_column - key.size(), ' ');
    } else {
        key += " ";
    }
    return key;
}

void write(TextSink& sink, const std::string& text) {
    sink.write(text.data(), text.size());
}

}  // namespace

std::string settings_text(const DecodedSettings& settings) {
    std::string text;
    for (size_t i = 0; i < settings.size();) {
        const Setting& setting = settings[i];
        if (!is_drawing_color(*setting.key)) {
            text += padded(setting.name()) + format_value(setting) + "\n";
            ++i;
            continue;
        }
        // Ten to a line, in the dialogue's groups: 1 to 9, 10 to 19, ... 250 to 255.
        const int first = std::stoi(setting.name().substr(8));
        const int last = std::min(255, (first / 10) * 10 + 9);
        std::string values;
        size_t j = i;
        for (; j < settings.size() && is_drawing_color(*settings[j].key) &&
               std::stoi(settings[j].name().substr(8)) <= last;
             ++j) {
            std::string value = format_value(settings[j]);
            values += std::string(values.empty() ? 0 : 1, ' ') +
                      std::string(value.size() < 2 ? 2 - value.size() : 0, ' ') + value;
        }
        text +=
            padded("drawing." + std::to_string(first) + "-" + std::to_string(last)) + values + "\n";
        i = j;
    }
    return text;
}

std::string settings_json(const DecodedSettings& settings) {
    // Each key comes once, so the members are laid out in order as they are, without the search
    // for an existing member that adding them one by one would make each time.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
    members.reserve(settings.size());
    for (const Setting& setting : settings) {
        if (setting.key->form == ValueForm::text) {
            members.emplace_back(setting.name(), setting.text);
        } else {
            members.emplace_back(setting.name(), setting.number);
        }
    }
    const nlohmann::ordered_json object = nlohmann::ordered_json::object_t(
        std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
    return object.dump(2) + "\n";
}

int show_settings(Program program, DriverFiles& files, const std::optional<std::string>& driver,
                  bool json, TextSink& out, TextSink& errors) {
    // The steps speak only to say why they stop; that goes to `errors`, without the dialogue's
    // leading line break.
    StringSink messages;
    PlainStreamScreen screen(messages);
    StringByteSource no_answers("");
    StreamInput input(no_answers);
    TextConsole console(screen, input);
    NoResidentMemory memory;
    Installer run(console, memory, files);
    const std::string name = driver && !driver->empty() ? *driver : default_driver_name;
    try {
        find_driver_file(run, name);
        load_driver(run, LoadAccess::read_only);
        check_signature(run);
        resolve_header(run);
    } catch (const FatalStop& stop) {
        const std::string file =
            run.file_path.empty() ? name.substr(0, name.find_last_not_of(' ') + 1) : run.file_path;
        write(errors, file_error_text(program, file, stop.message));
        errors.flush();
        return 1;
    }
    const DecodedSettings settings = decode_settings(run.image);
    write(out, json ? settings_json(settings) : settings_text(settings));
    out.flush();
    return 0;
}

void report_dry_run(Installer& run, const DecodedSettings& loaded) {
    const std::string heading = "\nDry run: nothing was written to " + run.file_path + ".\n";
    print_warning(run.console, heading.c_str());
    report_changes(run, loaded, true);
}

void report_changes(Installer& run, const DecodedSettings& loaded, bool dry_run) {
    TextConsole& console = run.console;
    const std::vector<SettingChange> changes = diff_settings(loaded, decode_settings(run.image));
    if (changes.empty()) {
        console.print_message(dry_run ? "No setting would have changed.\n"
                                      : "No setting changed.\n");
        return;
    }
    size_t drawing_changes = 0;
    for (const SettingChange& change : changes) {
        drawing_changes += is_drawing_color(*change.key) ? 1 : 0;
    }
    console.print_message(dry_run ? "These settings would have changed:\n"
                                  : "These settings changed:\n");
    for (const SettingChange& change : changes) {
        if (is_drawing_color(*change.key) && drawing_changes > drawing_changes_listed) {
            continue;
        }
        const std::string before = change.before ? format_value(*change.before) : "(none)";
        const std::string after = change.after ? format_value(*change.after) : "(none)";
        console.print_message("    %s%s -> %s\n", padded(change.key->name).c_str(), before.c_str(),
                              after.c_str());
    }
    if (drawing_changes > drawing_changes_listed) {
        console.print_message("    %s%s of the 255 drawing colours\n",
                              padded("drawing.1-255").c_str(),
                              std::to_string(drawing_changes).c_str());
    }
}

}  // namespace kormix
