#include "run/settings_view.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.h"
#include "dialogue/question_keys.h"
#include "dialogue/quiet_run.h"
#include "dialogue/sections.h"
#include "driver_file/driver_file_steps.h"
#include "run/json_text.h"
#include "run/named_settings.h"

namespace kormix {

namespace {

// Past this many changed drawing colours (a re-map, as a rule) the summary gives their count.
constexpr size_t drawing_changes_listed = 10;

bool is_drawing_color(const SettingKey& key) {
    return key.section() != nullptr &&
           key.section() == std::string_view(question_key::drawing_section) && key.number > 0;
}

std::string padded(std::string_view key) {
    std::string text(key);
    text += ":";
    text.resize(value_column, ' ');
    return text;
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
        facts.color_model = facts.color_model || (setting.key->layout() == KeyLayout::release &&
                                                  !setting.answer.empty());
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

// The facts in their words, in the order the first line of --show gives them: "current kind
// (signature 4032H)".
std::string facts_heading(const DecodedSettings& settings) {
    std::vector<const Setting*> facts;
    for (const Setting& setting : settings) {
        if (setting.key->read_only()) {
            facts.push_back(&setting);
        }
    }
    std::stable_sort(facts.begin(), facts.end(), [](const Setting* a, const Setting* b) {
        return a->key->kind().heading_place < b->key->kind().heading_place;
    });
    std::string text;
    for (const Setting* fact : facts) {
        char words[128];
        std::snprintf(words, sizeof words, fact->key->kind().heading, format_value(*fact).c_str());
        text += (text.empty() ? "" : " ") + std::string(words);
    }
    return text;
}

bool is_asked(const Setting& setting) {
    return !setting.answer.empty();
}

// A number as --set takes it, or the text of a value held.
void number_json(JsonText& json, const Setting& setting) {
    if (is_bracketed_value(setting.answer)) {
        json.text(setting.answer);
        return;
    }
    const std::string& answer = setting.answer;
    const bool negative = answer[0] == '-';
    const char* const digits = answer.data() + (negative || answer[0] == '+' ? 1 : 0);
    long value{};
    std::from_chars(digits, answer.data() + answer.size(), value,
                    setting.key->form() == ValueForm::hexadecimal ? 16 : 10);
    json.number(negative ? -value : value);
}

// A menu's answer as its parts: the row (none for a mode held) and the mode's size and colours.
// The 256-colour menu's answers give no colours, which leaves them at 256.
void menu_json(JsonText& json, const Setting& setting) {
    const bool held = is_bracketed_value(setting.answer);
    unsigned width{};  // every answer gives the size; only the colours may be left out
    unsigned height{};
    unsigned colors = 256;
    // A mode held reads as an answer would, past its opening bracket.
    std::sscanf(setting.answer.c_str() + (held ? 1 : 0), "%ux%ux%u", &width, &height, &colors);
    json.open_object();
    json.member("row");
    if (held) {
        json.null();
    } else {
        // The row its question takes for that size.
        const SettingAnswer row = answer_for_setting(*setting.key, setting.answer);
        json.number(std::strtol(row.line.c_str(), nullptr, 10));
    }
    json.member("width");
    json.number(width);
    json.member("height");
    json.number(height);
    json.member("colors");
    json.number(colors);
    json.close_object();
}

// A setting's value where its row's layout puts it.
void value_json(JsonText& json, const Setting& setting) {
    switch (setting.key->layout()) {
        case KeyLayout::fact:
            if (setting.key->form() == ValueForm::text) {
                json.text(setting.text);
            } else {
                json.number(setting.number);
            }
            break;
        case KeyLayout::menu:
            menu_json(json, setting);
            break;
        case KeyLayout::release:
            json.number(std::strtol(setting.answer.c_str(), nullptr, 10));
            break;
        case KeyLayout::number:
        case KeyLayout::element:
        case KeyLayout::member:
            number_json(json, setting);
            break;
    }
}

// The member of the JSON object a key's value goes in: its section's, or its own.
std::string_view json_member(const SettingKey& key) {
    return key.section() != nullptr ? std::string_view(key.section()) : key.name();
}

}  // namespace

void write_settings_text(const DriverImage& image, const std::string& driver, TextSink& out) {
    const DecodedSettings settings = decode_settings(image);
    std::string text;
    text.reserve(16 * settings.size());
    text.append("# ").append(driver).append(": ").append(facts_heading(settings)) += '\n';
    for (const std::string& note : notes(facts_of(image, settings))) {
        text.append("# ").append(note) += '\n';
    }
    for (const Setting& setting : settings) {
        if (!is_asked(setting)) {
            continue;
        }
        // Nothing between '=' and the value, so that `cut -d= -f2` and `grep '^vector=7A'` work.
        text.append(setting.name()).append("=").append(setting.answer) += '\n';
    }
    write(out, text);
}

void write_settings_json(const DriverImage& image, const std::string& driver, TextSink& out) {
    const DecodedSettings settings = decode_settings(image);
    JsonText json(out);
    json.open_object();
    json.member("format");
    json.number(1);
    json.member("driver");
    json.text(driver);
    json.member("facts");
    json.open_object();
    for (const Setting& setting : settings) {
        if (setting.key->read_only()) {
            json.member(setting.name());
            value_json(json, setting);
        }
    }
    json.member("notes");
    json.open_array();
    for (const std::string& note : notes(facts_of(image, settings))) {
        json.element();
        json.text(note);
    }
    json.close_array();
    json.close_object();
    // Every member is there for every driver, in the key table's order; what a driver is not
    // asked is null. The rows of a section follow one another, and so do its settings decoded.
    auto next = settings.begin();
    const SettingKeys& keys = setting_keys();
    for (size_t row = 0; row < keys.size();) {
        const SettingKey& first = keys[row];
        size_t end = row + 1;
        while (end < keys.size() && json_member(keys[end]) == json_member(first)) {
            ++end;
        }
        std::vector<const Setting*> asked;
        for (; next != settings.end() && place_of(*next->key) < end; ++next) {
            if (is_asked(*next) && !next->key->read_only()) {
                asked.push_back(&*next);
            }
        }
        row = end;
        if (first.read_only()) {
            continue;  // among the facts
        }
        json.member(json_member(first));
        const size_t past_section =
            first.section() != nullptr ? std::strlen(first.section()) + 1 : 0;
        if (asked.empty()) {
            json.null();
        } else if (first.section() == nullptr) {
            value_json(json, *asked.front());
        } else if (first.layout() == KeyLayout::element) {
            json.open_array();
            for (const Setting* setting : asked) {
                json.element();
                value_json(json, *setting);
            }
            json.close_array();
        } else {
            json.open_object();
            for (const Setting* setting : asked) {
                json.member(setting->name().substr(past_section));
                value_json(json, *setting);
            }
            json.close_object();
        }
    }
    json.close_object();
    json.finish();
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
    QuietRun<> quiet(files);
    Installer& run = quiet.run;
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
    if (json) {
        write_settings_json(run.image, run.file_path, out);
    } else {
        write_settings_text(run.image, run.file_path, out);
    }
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
        console.print_message("    %s%s -> %s\n", padded(change.key->name()).c_str(),
                              before.c_str(), after.c_str());
    }
    if (drawing_changes > drawing_changes_listed) {
        console.print_message("    %s%s of the 255 drawing colours\n",
                              padded("drawing.1-255").c_str(),
                              std::to_string(drawing_changes).c_str());
    }
}

}  // namespace kormix
