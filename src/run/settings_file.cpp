#include "run/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "modes/mode_tables.h"
#include "run/named_settings.h"
#include "settings/decoded_settings.h"
#include "settings/setting_keys.h"

namespace kormix {

namespace {

// A row of a mode table by what a settings file says of it.
struct ModeSize {
    int width;
    int height;
    int colors;
    std::string text() const {
        return std::to_string(width) + "x" + std::to_string(height) + " by " +
               std::to_string(colors) + " colors";
    }
};

template <typename Table>
std::vector<ModeSize> mode_sizes(const Table& table) {
    std::vector<ModeSize> sizes;
    for (const auto& row : table) {
        const auto word = [&row](size_t at) { return row[at] | (row[at + 1] << 8); };
        sizes.push_back({word(0), word(2), word(10)});
    }
    return sizes;
}

// Tested a character at a time: a search of a set of blanks would be a call for each.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool read_text(const std::string& text, const std::string& name, std::vector<FileSetting>& settings,
               std::string& problem) {
    const std::string_view all(text);
    // A file names each key once at most (add_file_settings refuses a key given twice), so room
    // for every key is room enough for a file that is taken, without counting its lines.
    settings.reserve(setting_keys().size());
    const auto file = std::make_shared<const std::string>(name);
    size_t line_number = 0;
    for (size_t from = 0; from < all.size();) {
        size_t end = all.find('\n', from);
        end = end == std::string_view::npos ? all.size() : end;
        const std::string_view line = trimmed(all.substr(from, end - from));
        from = end + 1;
        ++line_number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        FilePlace where{file, line_number};
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem = where.text() + ": takes KEY=VALUE, not '" + quoted(std::string(line)) + "'";
            return false;
        }
        settings.push_back({std::string(trimmed(line.substr(0, equals))),
                            std::string(trimmed(line.substr(equals + 1))), std::move(where)});
    }
    return true;
}

// The first pass over the JSON, before any of it is built: no nesting deeper than
// settings_json_depth_limit (far below what any stack holds), no member twice in one object, and,
// for the refusals, the text of each number that is no whole number as the file writes it. The
// parser keeps its own nesting in a vector, not on the stack, and stops at the first handler that
// says no.

// nlohmann's message ("[json.exception.parse_error.101] parse error at line 1, column 26: syntax
// error while parsing value - invalid literal; last read: '} x'") as one plain clause: where,
// what, and the bytes it stopped at, cut short.
std::string parse_error_words(const std::string& what) {
    std::string text = what;
    const size_t tag = has_prefix(text, "[json.exception.") ? text.find("] ") : std::string::npos;
    if (tag != std::string::npos) {
        text.erase(0, tag + 2);
    }
    const size_t at = text.find(" at line ");
    const size_t colon = at == std::string::npos ? at : text.find(": ", at);
    if (colon == std::string::npos) {
        return quoted(text, 80);
    }
    std::string words = text.substr(at + 1, colon - at - 1);
    std::string why = text.substr(colon + 2);
    const size_t dash = why.find(" - ");
    if (dash != std::string::npos) {
        why.erase(0, dash + 3);
    }
    // "invalid literal; last read: '97} x'; expected end of input": the reason, then its parts.
    std::string expected;
    for (size_t start = 0; start <= why.size();) {
        const size_t end = std::min(why.find("; ", start), why.size());
        const std::string part = why.substr(start, end - start);
        if (start == 0) {
            words += ", " + quoted(part, 40);
        } else if (has_prefix(part, "last read: ")) {
            words += " at " + quoted(part.substr(11), 30);
        } else if (has_prefix(part, "expected ")) {
            expected = quoted(part, 50);
        }
        start = end + 2;
    }
    return expected.empty() ? words : words + " (" + expected + ")";
}

class JsonShape : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return value(); }
    bool boolean(bool /*value*/) override { return value(); }
    bool number_integer(number_integer_t /*value*/) override { return value(); }
    bool number_unsigned(number_unsigned_t /*value*/) override { return value(); }
    bool number_float(number_float_t /*value*/, const string_t& text) override {
        fractions_[here()] = text;
        return value();
    }
    bool string(string_t& /*value*/) override { return value(); }
    bool binary(binary_t& /*value*/) override { return value(); }
    bool start_object(std::size_t /*elements*/) override { return open(false); }
    bool key(string_t& name) override {
        Level& level = levels_.back();
        level.name = name;
        if (!level.names.insert(name).second) {
            problem_ = quoted(here()) + ": given twice";
            return false;
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& error) override {
        problem_ = "not JSON that can be read: " + parse_error_words(error.what());
        return false;
    }

    const std::string& problem() const { return problem_; }
    // The number at `key` ("screen.border") as the file writes it, where it is no whole number.
    std::string fraction(const std::string& key) const {
        const auto found = fractions_.find(key);
        return found != fractions_.end() ? found->second : std::string();
    }

private:
    struct Level {
        bool array;
        size_t index;      // of the array's next element
        std::string name;  // of the object's member being read
        std::set<std::string> names;
    };

    bool open(bool array) {
        if (levels_.size() == settings_json_depth_limit) {
            problem_ = "nested deeper than " + std::to_string(settings_json_depth_limit) +
                       " levels, where --show --json writes three";
            return false;
        }
        levels_.push_back(Level{array, 0, {}, {}});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }
    // One value read where it stands: an array moves on to its next element.
    bool value() {
        if (!levels_.empty() && levels_.back().array) {
            ++levels_.back().index;
        }
        return true;
    }
    // Where the parser is, named as the keys are: "screen.border", "palette.3".
    std::string here() const {
        std::string path;
        for (const Level& level : levels_) {
            path += (path.empty() ? "" : ".") +
                    (level.array ? std::to_string(level.index) : level.name);
        }
        return path;
    }

    std::vector<Level> levels_;
    std::map<std::string, std::string> fractions_;
    std::string problem_;
};

// What a value is, for a refusal: never the value itself when it holds others.
std::string kind_of_value(const nlohmann::json& value) {
    if (value.is_object()) {
        return "an object";
    }
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_string()) {
        return "the text \"" + value.get<std::string>() + "\"";
    }
    return value.dump();  // a number, true, false or null
}

// The JSON's values in the form --set takes: the vector and the palette in hexadecimal, the
// other numbers in decimal, a menu by its row (or the size held, in brackets, where the driver's
// mode is no row of the menu). Each value has the JSON type --show --json gives it: a whole
// number, or a text only for a value held (in brackets).
class JsonReader {
public:
    JsonReader(const std::string& name, const JsonShape& shape, std::vector<FileSetting>& settings)
        : name_(name),
          where_{std::make_shared<const std::string>(name), std::nullopt},
          shape_(shape),
          settings_(settings) {}

    void value(const std::string& key, const nlohmann::json& value, ValueForm form) {
        if (value.is_null()) {
            return;  // not asked of that driver
        }
        if (find_setting_key(key) == nullptr || is_read_only_key(key)) {
            fail(key, answer_for_setting(key, "").error);  // as --set says it
        }
        if (value.is_string() && is_bracketed_value(value.get<std::string>())) {
            add(key, value.get<std::string>());
            return;
        }
        // Written out as the JSON has it (a number past the range of long long is not wrapped),
        // for the question's own reading to refuse what it would not take.
        const std::string digits = whole_number(key, value,
                                                "a number (a text only for a value "
                                                "held, in brackets)");
        if (form != ValueForm::hexadecimal) {
            add(key, digits);
            return;
        }
        if (digits.size() > 3 || std::stoi(digits) < 0 || std::stoi(digits) > 255) {
            fail(key, "0 to 255, not " + digits);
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
            fail(key, "an object with row, width, height and colors, not " + kind_of_value(value));
        }
        for (const auto& [member, part] : value.items()) {
            if (member != "row" && member != "width" && member != "height" && member != "colors") {
                fail(key + "." + member, "no such member; " + key +
                                             " has row, width, height and "
                                             "colors");
            }
        }
        const std::vector<ModeSize> rows =
            key == "resolution" ? mode_sizes(mode_table_16) : mode_sizes(mode_table_256);
        const nlohmann::json row = value.value("row", nlohmann::json());
        const auto given = [&](const char* member) {
            return value.contains(member) && !value.at(member).is_null();
        };
        const auto number = [&](const char* member) {
            return whole_number(key + "." + member, value.value(member, nlohmann::json()),
                                std::string("the ") + member + " of the mode held");
        };
        if (!row.is_null()) {
            const std::string number_of_row =
                whole_number(key + ".row", row, "a row of the menu, or null");
            // A size given beside the row must be the row's own, or the two say different modes.
            for (size_t r = 0; r < rows.size(); ++r) {
                if (std::to_string(r + 1) != number_of_row) {
                    continue;
                }
                const ModeSize& mode = rows[r];
                for (const auto& [member, held] :
                     {std::make_pair("width", mode.width), std::make_pair("height", mode.height),
                      std::make_pair("colors", mode.colors)}) {
                    if (given(member) && number(member) != std::to_string(held)) {
                        fail(key, "row " + number_of_row + " is " + mode.text() + ", not the " +
                                      member + " " + number(member) + " given beside it");
                    }
                }
            }
            add(key, number_of_row);
            return;
        }
        // One after the other, so that the first one missing is the one named. A size without a
        // row is kept where the driver holds it, and is otherwise the menu row that gives it.
        const std::string width = number("width");
        const std::string height = number("height");
        add(key, "[" + width + "x" + height + "x" + number("colors") + "]");
    }

    template <typename Each>
    void object(const std::string& section, const nlohmann::json& value, Each each) {
        if (value.is_null()) {
            return;
        }
        if (!value.is_object()) {
            fail(section, "an object, not " + kind_of_value(value));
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
    // A whole number's digits; anything else is refused as not being `expected`.
    std::string whole_number(const std::string& key, const nlohmann::json& value,
                             const std::string& expected) {
        if (value.is_number_unsigned()) {
            return std::to_string(value.get<unsigned long long>());
        }
        if (value.is_number_integer()) {
            return std::to_string(value.get<long long>());
        }
        if (value.is_number_float()) {
            const std::string written = shape_.fraction(key);
            fail(key, "a whole number, not " + (written.empty() ? value.dump() : written));
        }
        fail(key, expected + ", not " + kind_of_value(value));
    }

    void add(const std::string& key, const std::string& value) {
        settings_.push_back({key, value, where_});
    }

    const std::string& name_;
    const FilePlace where_;  // the file's name, for each of its settings
    const JsonShape& shape_;
    std::vector<FileSetting>& settings_;
};

ValueForm form_of(const std::string& key) {
    const SettingKey* setting = find_setting_key(key);
    return setting != nullptr ? setting->form() : ValueForm::text;
}

// The first row of the section `name`; none for a name that is no section's.
const SettingKey* section_named(const std::string& name) {
    for (const SettingKey& key : setting_keys()) {
        if (key.section() != nullptr && name == key.section()) {
            return &key;
        }
    }
    return nullptr;
}

void read_members(const nlohmann::json& json, JsonReader& reader) {
    if (!json.is_object()) {
        reader.fail("the JSON", "an object, as --show --json writes");
    }
    const auto format = json.find("format");
    if (format == json.end() || !format->is_number_integer() || *format != 1) {
        reader.fail("format", "this program reads format 1");
    }
    for (const auto& [key, value] : json.items()) {
        if (key == "format") {
            continue;
        }
        if (key == "driver" && !value.is_string()) {
            reader.fail(key, "the driver's name as a text, not " + kind_of_value(value));
        }
        if (key == "facts" && !value.is_object()) {
            reader.fail(key, "an object, not " + kind_of_value(value));
        }
        if (key == "driver" || key == "facts") {
            continue;  // what the driver is, not what it is to be set to
        }
        // Where --show --json puts a key's value or a section's, as its rows' layout says.
        const SettingKey* const own = find_setting_key(key);
        const SettingKey* const section = own == nullptr ? section_named(key) : nullptr;
        if (own != nullptr && own->layout() == KeyLayout::menu) {
            reader.menu(key, value);
        } else if (section != nullptr && section->layout() == KeyLayout::element) {
            if (value.is_array()) {
                for (size_t i = 0; i < value.size(); ++i) {
                    reader.value(key + "." + std::to_string(i), value[i], section->form());
                }
            } else if (!value.is_null()) {
                reader.fail(key, "an array, not " + kind_of_value(value));
            }
        } else if (section != nullptr) {
            reader.object(key, value, [&](const std::string& member, const auto& v) {
                reader.value(member, v, form_of(member));
            });
        } else {
            reader.value(key, value, form_of(key));
        }
    }
}

bool read_json(const std::string& text, const std::string& name, std::vector<FileSetting>& settings,
               std::string& problem) {
    JsonShape shape;
    if (!nlohmann::json::sax_parse(text, &shape)) {
        problem = name + ": " + shape.problem();
        return false;
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    JsonReader reader(name, shape, settings);
    try {
        read_members(json, reader);
    } catch (const JsonReader::Refused& refused) {
        problem = refused.problem;
        return false;
    }
    return true;
}

// Text that is no UTF-8 or ASCII, told by its byte-order mark or, without one, by the NUL bytes
// its ASCII characters carry: the encoding's name, or empty.
std::string wide_encoding(const std::string& text) {
    const auto starts = [&text](const char* bytes, size_t length) {
        return text.compare(0, length, bytes, length) == 0;
    };
    if (starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4) ||
        (text.size() >= 4 && (starts("\0\0\0", 3) != (text.compare(1, 3, "\0\0\0", 3) == 0)))) {
        return "UTF-32";
    }
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2) ||
        (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0'))) {
        return "UTF-16";
    }
    return {};
}

}  // namespace

bool read_settings_file(const std::string& file, const std::string& name,
                        std::vector<FileSetting>& settings, std::string& problem) {
    const std::string encoding = wide_encoding(file);
    if (!encoding.empty()) {
        problem = name + ": is " + encoding + " text; save it as UTF-8 or ASCII";
        return false;
    }
    // What some editors put first in UTF-8 text says nothing here.
    const bool marked = file.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string text = marked ? file.substr(3) : file;
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        const auto line =
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
        problem = name + ":" + std::to_string(line + 1) +
                  ": holds a NUL byte, which no text does; save it as UTF-8 or ASCII";
        return false;
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
        return read_json(text, name, settings, problem);
    }
    return read_text(text, name, settings, problem);
}

bool read_settings_bytes(ByteSource& source, const std::string& name, std::string& text,
                         std::string& problem) {
    // Read in place: a large buffer on the stack would be touched whole by the stack-clash
    // probes, and count in the peak memory of every run from a file.
    constexpr size_t step = 16 * 1024;
    for (;;) {
        const size_t had = text.size();
        text.resize(had + step);
        const size_t got = source.read(reinterpret_cast<uint8_t*>(&text[had]), step);
        text.resize(had + got);
        if (got == 0) {
            break;
        }
        if (text.size() > settings_file_limit) {
            problem = name + ": larger than a settings file can be (1 MiB)";
            return false;
        }
    }
    return true;
}

bool add_file_settings(const std::vector<FileSetting>& settings,
                       const std::map<std::string, std::string>& lines, CarriedSettings& carried,
                       std::string& problem) {
    KeyCursor keys;
    for (const FileSetting& setting : settings) {
        // Worded only for a refusal: most files have none.
        const auto named = [&setting] {
            return setting.where.text() + ": " + quoted(setting.key) + ": ";
        };
        const SettingKey* const key = keys.find(setting.key);
        // Only a key that stood can be given twice: a refusal at its first place ends the reading.
        if (const CarriedSetting* const first = key != nullptr ? carried.find(*key) : nullptr) {
            problem = named() + "given twice (first at " + first->where.text() + ")";
            return false;
        }
        std::string line;
        if (is_bracketed_value(setting.value)) {
            // Kept where the driver holds it already, refused elsewhere; the key must still be
            // one that a question asks. An empty answer leaves every question's value as it is.
            if (key == nullptr || key->read_only()) {
                problem = named() + answer_for_setting(setting.key, "").error;  // as --set says
                return false;
            }
        } else {
            SettingAnswer answer = key != nullptr ? answer_for_setting(*key, setting.value)
                                                  : answer_for_setting(setting.key, setting.value);
            if (!answer.error.empty()) {
                problem = named() + answer.error;
                return false;
            }
            line = std::move(answer.line);
        }
        // Both ways above refuse a name that is no key, so `key` is one here.
        carried.add(*key, CarriedSetting{setting.value, std::move(line), setting.where});
    }
    // A key of --set too is answered as --set gives it, and not carried.
    for (const auto& [name, line] : lines) {
        if (const SettingKey* const key = find_setting_key(name)) {
            carried.erase(*key);
        }
    }
    return true;
}

}  // namespace kormix
