#include "run/settings_file.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "run/named_settings.h"
#include "settings/decoded_settings.h"
#include "settings/setting_keys.h"

namespace kormix {

namespace {

constexpr const char* blanks = " \t\r";

std::string trimmed(const std::string& text) {
    const size_t from = text.find_first_not_of(blanks);
    if (from == std::string::npos) {
        return {};
    }
    return text.substr(from, text.find_last_not_of(blanks) - from + 1);
}

bool read_text(const std::string& text, const std::string& name, std::vector<FileSetting>& settings,
               std::string& problem) {
    size_t line_number = 0;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = trimmed(text.substr(from, end - from));
        from = end + 1;
        ++line_number;
        const std::string where = name + ":" + std::to_string(line_number);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problem = where + ": takes KEY=VALUE, not '" + quoted(line) + "'";
            return false;
        }
        settings.push_back(
            {trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), where});
    }
    return true;
}

// The JSON's values in the form --set takes: the vector and the palette in hexadecimal, the
// other numbers in decimal, a menu by its row (or the size held, in brackets, where the driver's
// mode is no row of the menu); a text (a value held, in brackets) as it is.
class JsonReader {
public:
    JsonReader(const std::string& name, std::vector<FileSetting>& settings)
        : name_(name), settings_(settings) {}

    void value(const std::string& key, const nlohmann::json& value, ValueForm form) {
        if (value.is_null()) {
            return;  // not asked of that driver
        }
        if (value.is_string()) {
            add(key, value.get<std::string>());
            return;
        }
        if (!value.is_number_integer()) {
            fail(key, "a number or a text, not " + value.dump());
        }
        // Written out as the JSON has it (a number past the range of long long is not wrapped),
        // for the question's own reading to refuse what it would not take.
        const std::string digits = value.is_number_unsigned()
                                       ? std::to_string(value.get<unsigned long long>())
                                       : std::to_string(value.get<long long>());
        if (form != ValueForm::hexadecimal) {
            add(key, digits);
            return;
        }
        if (digits.size() > 3 || std::stoi(digits) < 0 || std::stoi(digits) > 255) {
            fail(key, "0 to 255, not " + value.dump());
        }
        const int number = std::stoi(digits);
        char text[8];
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(number));
        add(key, text);
    }

    void menu(const std::string& key, const nlohmann::json& value) {
        if (value.is_null()) {
            return;
        }
        if (!value.is_object()) {
            fail(key, "an object with row, width, height and colors");
        }
        const nlohmann::json row = value.value("row", nlohmann::json());
        if (row.is_number_integer()) {
            add(key, std::to_string(row.get<long long>()));
            return;
        }
        const auto number = [&](const char* member) {
            const nlohmann::json part = value.value(member, nlohmann::json());
            if (!part.is_number_integer()) {
                fail(key, std::string("a row, or the ") + member + " of the mode held");
            }
            return std::to_string(part.get<long long>());
        };
        add(key, "[" + number("width") + "x" + number("height") + "x" + number("colors") + "]");
    }

    template <typename Each>
    void object(const std::string& section, const nlohmann::json& value, Each each) {
        if (value.is_null()) {
            return;
        }
        if (!value.is_object()) {
            fail(section, "an object");
        }
        for (const auto& [name, member] : value.items()) {
            each(section + "." + name, member);
        }
    }

    // Thrown, with the problem, by the first member that cannot be read.
    struct Refused {
        std::string problem;
    };

    [[noreturn]] void fail(const std::string& key, const std::string& why) {
        throw Refused{name_ + ": " + quoted(key) + ": " + quoted(why, 120)};
    }

private:
    void add(const std::string& key, const std::string& value) {
        settings_.push_back({key, value, name_});
    }

    const std::string& name_;
    std::vector<FileSetting>& settings_;
};

ValueForm form_of(const std::string& key) {
    const SettingKey* setting = find_setting_key(key);
    return setting != nullptr ? setting->form : ValueForm::text;
}

bool read_json(const std::string& text, const std::string& name, std::vector<FileSetting>& settings,
               std::string& problem) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // The parser's message quotes the bytes it stopped at.
        problem = name + ": not JSON that can be read: " + quoted(error.what(), 120);
        return false;
    }
    JsonReader reader(name, settings);
    try {
        if (!json.is_object()) {
            reader.fail("the JSON", "an object, as --show --json writes");
        }
        if (json.value("format", nlohmann::json()) != 1) {
            reader.fail("format", "this program reads format 1");
        }
        for (const auto& [key, value] : json.items()) {
            if (key == "format" || key == "driver" || key == "facts") {
                continue;
            }
            if (key == "resolution" || key == "autoshade") {
                reader.menu(key, value);
            } else if (key == "screen" || key == "drawing") {
                reader.object(key, value, [&](const std::string& member, const auto& v) {
                    reader.value(member, v, form_of(member));
                });
            } else if (key == "palette" && value.is_array()) {
                for (size_t i = 0; i < value.size(); ++i) {
                    reader.value("palette." + std::to_string(i), value[i], ValueForm::hexadecimal);
                }
            } else if (key == "palette" && !value.is_null()) {
                reader.fail(key, "an array");
            } else {
                reader.value(key, value, form_of(key));
            }
        }
    } catch (const JsonReader::Refused& refused) {
        problem = refused.problem;
        return false;
    }
    return true;
}

}  // namespace

bool read_settings_file(const std::string& text, const std::string& name,
                        std::vector<FileSetting>& settings, std::string& problem) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
        return read_json(text, name, settings, problem);
    }
    return read_text(text, name, settings, problem);
}

bool add_file_settings(const std::vector<FileSetting>& settings,
                       std::map<std::string, std::string>& lines, CarriedSettings& carried,
                       std::string& problem) {
    const std::map<std::string, std::string> given = lines;
    std::map<std::string, std::string> seen;  // each key's first place in the file
    for (const FileSetting& setting : settings) {
        const std::string named = setting.where + ": " + quoted(setting.key) + ": ";
        if (const auto earlier = seen.find(setting.key); earlier != seen.end()) {
            problem = named + "given twice (first at " + earlier->second + ")";
            return false;
        }
        seen[setting.key] = setting.where;
        std::string line = keeping_answer(setting.key);
        if (is_held_value(setting.value)) {
            // Kept where the driver holds it already, refused elsewhere; the key must still be
            // one that a question asks.
            if (find_setting_key(setting.key) == nullptr || is_read_only_key(setting.key)) {
                problem = named + answer_for_setting(setting.key, "").error;  // why, as --set says
                return false;
            }
        } else {
            const SettingAnswer answer = answer_for_setting(setting.key, setting.value);
            if (!answer.error.empty()) {
                problem = named + answer.error;
                return false;
            }
            line = answer.line;
        }
        if (given.count(setting.key) != 0) {
            continue;  // --set on the command line wins
        }
        lines[setting.key] = line;
        carried[setting.key] = {setting.value, setting.where};
    }
    return true;
}

}  // namespace kormix
