#include "run/settings_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "run/named_settings.h"

namespace kormix {

namespace {

// Past this many changed drawing colours (a re-map, as a rule) the summary gives their count.
constexpr size_t drawing_changes_listed = 10;

bool is_drawing_color(const SettingKey& key) {
    return key.name.compare(0, 8, "drawing.") == 0 && key.name != "drawing.background";
}

std::string padded(std::string key) {
    key += ":";
    key.resize(value_column, ' ');
    return key;
}

void write(TextSink& sink, const std::string& text) {
    sink.write(text.data(), text.size());
}

// What a --show tells beside the settings: the facts no question sets.
struct Facts {
    bool current = false;
    int colors = 0;              // the 16-colour mode record's colours
    bool own_autoshade = false;  // AutoShade renders with its own record
    bool color_model = false;    // asked (the mode has 16 colours)
    bool any_held = false;
};

Facts facts_of(const DriverImage& image, const DecodedSettings& settings) {
    Facts facts;
    facts.current = image.signature == signature_current;
    facts.colors = image.resolution_colors_word();
    facts.own_autoshade = image.byte(image.vector_ptr + field::autoshade_select) == 1;
    for (const Setting& setting : settings) {
        facts.any_held = facts.any_held || is_bracketed_value(setting.answer);
        facts.color_model =
            facts.color_model || (setting.name() == "color-model" && !setting.answer.empty());
    }
    return facts;
}

std::vector<std::string> notes(const Facts& facts) {
    std::vector<std::string> lines;
    if (!facts.current) {
        lines.push_back(
            "A driver of the older kind: no resolution, AutoShade or colour questions.");
    } else {
        if (facts.colors == 4) {
            lines.push_back(
                "The mode has 4 colours: each colour is given as 0 to 3, which the "
                "driver holds as 0, 3, 12 and 15.");
        }
        if (!facts.own_autoshade) {
            lines.push_back(
                "AutoShade renders in the 16-colour mode; autoshade is the 256-colour "
                "record the driver keeps.");
        }
    }
    if (!facts.color_model) {
        lines.push_back("The mode has " + std::to_string(facts.colors) +
                        " colours, so no colour model is asked.");
    }
    if (facts.any_held) {
        lines.push_back(
            "A value in brackets is one its question cannot give: it is kept where a "
            "driver holds it already, and refused elsewhere.");
    }
    return lines;
}

std::string kind_text(const DriverImage& image) {
    char text[64];
    std::snprintf(text, sizeof text, "%s kind (signature %04XH)",
                  image.signature == signature_current ? "current" : "older",
                  static_cast<unsigned>(image.signature));
    return text;
}

bool is_asked(const Setting& setting) {
    return !setting.answer.empty();
}

// A menu's answer as its parts: the row (none for a mode held) and the mode's size and colours.
// The 256-colour menu's answers give no colours, which leaves them at 256.
nlohmann::ordered_json menu_json(const Setting& setting) {
    const bool held = is_bracketed_value(setting.answer);
    unsigned width{};  // every answer gives the size; only the colours may be left out
    unsigned height{};
    unsigned colors = 256;
    // A mode held reads as an answer would, past its opening bracket.
    std::sscanf(setting.answer.c_str() + (held ? 1 : 0), "%ux%ux%u", &width, &height, &colors);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["row"] = nullptr;
    if (!held) {
        const SettingAnswer row = answer_for_setting(setting.name(), setting.answer);
        json["row"] = std::stoi(row.line);
    }
    json["width"] = width;
    json["height"] = height;
    json["colors"] = colors;
    return json;
}

// A number as --set takes it, or the text of a value held.
nlohmann::ordered_json number_json(const Setting& setting) {
    if (is_bracketed_value(setting.answer)) {
        return setting.answer;
    }
    return std::stoi(setting.answer, nullptr,
                     setting.key->form == ValueForm::hexadecimal ? 16 : 10);
}

// A fact as it reads: the signature a number, the kind its word.
nlohmann::ordered_json fact_json(const Setting& setting) {
    if (setting.key->form == ValueForm::text) {
        return setting.text;
    }
    return setting.number;
}

// The member of the JSON object a key's value goes in: its section's, or its own.
const char* json_member(const SettingKey& key) {
    return key.section != nullptr ? key.section : key.name.c_str();
}

}  // namespace

std::string settings_text(const DriverImage& image, const std::string& driver) {
    const DecodedSettings settings = decode_settings(image);
    std::string text = "# " + driver + ": " + kind_text(image) + "\n";
    for (const std::string& note : notes(facts_of(image, settings))) {
        text += "# " + note + "\n";
    }
    for (const Setting& setting : settings) {
        if (!is_asked(setting)) {
            continue;
        }
        // Nothing between '=' and the value, so that `cut -d= -f2` and `grep '^vector=7A'` work.
        text += setting.name() + "=" + setting.answer + "\n";
    }
    return text;
}

std::string settings_json(const DriverImage& image, const std::string& driver) {
    const DecodedSettings settings = decode_settings(image);
    using Json = nlohmann::ordered_json;
    Json json = Json::object();
    json["format"] = 1;
    json["driver"] = driver;
    Json facts = Json::object();
    for (const Setting& setting : settings) {
        if (setting.key->read_only()) {
            facts[setting.name()] = fact_json(setting);
        }
    }
    facts["notes"] = notes(facts_of(image, settings));
    json["facts"] = facts;
    // Every member is there for every driver; what a driver is not asked is null. The keys of a
    // section follow one another in the table.
    const char* member = nullptr;
    for (const SettingKey& key : setting_keys()) {
        if (!key.read_only() && json_member(key) != member) {
            member = json_member(key);
            json[member] = nullptr;
        }
    }
    // A section's members each come once and in order, so they are laid out as they come,
    // without the search for an existing member that adding them one by one to the object
    // would make each time.
    const char* section = nullptr;
    std::vector<std::pair<std::string, Json>> members;
    Json elements = Json::array();
    const auto close_section = [&] {
        if (section != nullptr && !elements.empty()) {
            json[section] = std::move(elements);
        } else if (section != nullptr) {
            json[section] = Json::object_t(std::make_move_iterator(members.begin()),
                                           std::make_move_iterator(members.end()));
        }
        members.clear();
        elements = Json::array();
    };
    for (const Setting& setting : settings) {
        const SettingKey& key = *setting.key;
        if (!is_asked(setting)) {
            continue;
        }
        if (key.section != section) {
            close_section();
            section = key.section;
        }
        switch (key.layout) {
            case KeyLayout::fact:
                break;
            case KeyLayout::number:
                json[key.name] = number_json(setting);
                break;
            case KeyLayout::menu:
                json[key.name] = menu_json(setting);
                break;
            case KeyLayout::release:
                json[key.name] = std::stoi(setting.answer);
                break;
            case KeyLayout::element:
                elements.push_back(number_json(setting));
                break;
            case KeyLayout::member:
                members.emplace_back(key.name.substr(std::strlen(key.section) + 1),
                                     number_json(setting));
                break;
        }
    }
    close_section();
    // A file's name need not be UTF-8; its bytes that are not show as U+FFFD.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string signature_found_text(const DriverImage& image) {
    char text[200];
    const char* const kinds = "4032H (the current kind) or 6160H (the older kind)";
    if (image.loaded_length < header::signature + 2) {
        std::snprintf(text, sizeof text,
                      "it holds %u bytes, too few for the signature word at bytes 4 and 5, which "
                      "in a driver of this program is %s",
                      static_cast<unsigned>(image.loaded_length), kinds);
    } else {
        std::snprintf(text, sizeof text,
                      "its signature word (bytes 4 and 5, low byte first) reads %04XH, where a "
                      "driver of this program holds %s",
                      static_cast<unsigned>(image.signature), kinds);
    }
    return text;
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
        find_driver_file(run, name,
                         driver && !driver->empty() ? NameSource::given : NameSource::typed);
        load_driver(run, LoadAccess::read_only);
        for (const std::string& note : run.notes) {
            write(errors, file_error_text(program, run.file_path, note));
        }
        check_signature(run);
        resolve_header(run);
    } catch (const FatalStop& stop) {
        const std::string file =
            run.file_path.empty()
                ? file_name_from(name,
                                 driver && !driver->empty() ? NameSource::given : NameSource::typed)
                : run.file_path;
        write(errors, file_error_text(program, file, stop.message));
        if (stop.not_a_driver) {
            write(errors, file_error_text(program, file, signature_found_text(run.image)));
        }
        errors.flush();
        return 1;
    }
    write(out,
          json ? settings_json(run.image, run.file_path) : settings_text(run.image, run.file_path));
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
        std::string before = change.before ? format_value(*change.before) : "(none)";
        std::string after = change.after ? format_value(*change.after) : "(none)";
        if (before == after && change.before && change.after) {
            // Shown alike, held differently (a 4-colour colour held as 2 or as 12, AutoShade's
            // own record behind the 16-colour mode): the answers tell them apart.
            before = change.before->answer;
            after = change.after->answer;
        }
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
