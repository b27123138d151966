#include "run/named_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "dialogue/question_keys.h"
#include "image/driver_image.h"
#include "modes/mode_tables.h"
#include "settings/decoded_settings.h"
#include "settings/setting_keys.h"

namespace kormix {

namespace {

bool is_digit(char c, ValueForm form) {
    if (c >= '0' && c <= '9') {
        return true;
    }
    return form == ValueForm::hexadecimal && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// What the two-character numeric answers take whole: one or two digits, or a sign and one digit.
bool is_short_number(const std::string& text, ValueForm form) {
    const size_t digits_from = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const size_t digits = text.size() - digits_from;
    if (digits == 0 || digits + digits_from > 2) {
        return false;
    }
    for (size_t i = digits_from; i < text.size(); ++i) {
        if (!is_digit(text[i], form)) {
            return false;
        }
    }
    return true;
}

// The vector question reads one or two hexadecimal digits and stops on anything else first.
bool is_vector(const std::string& text) {
    return (text.size() == 1 || text.size() == 2) && is_digit(text[0], ValueForm::hexadecimal) &&
           is_digit(text.back(), ValueForm::hexadecimal);
}

// A menu's row by its number: one digit, since no menu has ten rows.
static_assert(mode_rows_16 < 10 && mode_rows_256 < 10);
std::optional<int> row_number(const std::string& text, size_t rows) {
    if (text.size() != 1 || !is_digit(text[0], ValueForm::decimal)) {
        return std::nullopt;
    }
    const int row = text[0] - '0';
    return row >= 1 && static_cast<size_t>(row) <= rows ? std::optional<int>(row) : std::nullopt;
}

int record_word(const uint8_t* record, size_t offset) {
    return record[offset] | record[offset + 1] << 8;
}

// A menu row by its number, or by WIDTHxHEIGHT (or WIDTHxHEIGHTxCOLORS where `with_colors`)
// naming exactly one row of the table.
template <typename Table>
std::optional<int> menu_row(const std::string& value, const Table& table, bool with_colors) {
    if (const std::optional<int> row = row_number(value, table.size())) {
        return row;
    }
    // The size and the end are read only where the scan set them; colours none given match any.
    unsigned width{};
    unsigned height{};
    unsigned colors = 0;
    char end{};
    const int taken = std::sscanf(value.c_str(), "%5ux%5u%c", &width, &height, &end);
    const bool sized = taken == 2 || (taken == 3 && with_colors && end == 'x' &&
                                      std::sscanf(value.c_str(), "%5ux%5ux%5u%c", &width, &height,
                                                  &colors, &end) == 3);
    if (!sized || value.find_first_not_of("0123456789x") != std::string::npos) {
        return std::nullopt;
    }
    std::optional<int> found;
    for (size_t i = 0; i < table.size(); ++i) {
        const uint8_t* record = table[i].data();
        if (record_word(record, field::mode_width) == static_cast<int>(width) &&
            record_word(record, field::mode_height) == static_cast<int>(height) &&
            (colors == 0 || record_word(record, field::mode_colors) == static_cast<int>(colors))) {
            if (found) {
                return std::nullopt;  // names more than one row
            }
            found = static_cast<int>(i + 1);
        }
    }
    return found;
}

bool is_section(const std::string& key) {
    return key == question_key::screen_section || key == question_key::palette_section ||
           key == question_key::drawing_section;
}

SettingAnswer refused(const std::string& why) {
    return SettingAnswer{"", why};
}

// What a misspelt key was most likely meant to be; for a section's name alone ("screen"), the
// first of its keys.
std::string unknown_key(const std::string& key) {
    std::vector<std::string> names;
    std::vector<std::string> in_section;
    for (const SettingKey& setting : setting_keys()) {
        if (!setting.read_only()) {
            names.push_back(setting.name);
            if (setting.name.compare(0, key.size() + 1, key + ".") == 0 && in_section.size() < 3) {
                in_section.push_back(setting.name);
            }
        }
    }
    std::vector<std::string> nearest = nearest_names(key, names);
    // A key typed in other letter case is that key, whatever the distance.
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const SettingKey* const in_lower = lower != key ? find_setting_key(lower) : nullptr;
    if (in_lower != nullptr && !in_lower->read_only()) {
        nearest = {lower};
    }
    // One sentence, so that it reads whole after "--set KEY: " and before the line's end.
    std::string text = "no such setting";
    if (!nearest.empty()) {
        text += " (did you mean " + one_of(nearest) + "?)";
    } else if (in_section.size() == 3) {
        text += " (" + key + " is a section, whose keys are " + in_section[0] + ", " +
                in_section[1] + ", " + in_section[2] + " and more)";
    }
    return text + "; every key is listed by --list-keys";
}

}  // namespace

bool has_prefix(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

SettingAnswer answer_for_setting(const std::string& key, const std::string& value) {
    // Found first: most keys are colours, which no name below needs to be tested against.
    const SettingKey* setting = find_setting_key(key);
    if (setting == nullptr) {
        return refused(unknown_key(key));
    }
    return answer_for_setting(*setting, value);
}

SettingAnswer answer_for_setting(const SettingKey& setting, const std::string& value) {
    const std::string& key = setting.name;
    if (setting.read_only()) {
        return refused(
            "a fact of the driver, shown by --show, that no question asks and "
            "nothing sets");
    }
    if (setting.layout == KeyLayout::number && key == question_key::vector) {
        if (!is_vector(value)) {
            return refused("one or two hexadecimal digits, 00 to FF");
        }
        return SettingAnswer{value, ""};
    }
    if (setting.layout == KeyLayout::menu) {
        const bool sixteen = key == question_key::resolution;
        const std::optional<int> row =
            sixteen ? menu_row(value, mode_table_16, true) : menu_row(value, mode_table_256, false);
        if (!row) {
            return refused(sixteen ? "a row from 1 to 7, or WIDTHxHEIGHT[xCOLORS] of one mode"
                                   : "a row from 1 to 5, or WIDTHxHEIGHT of one mode");
        }
        return SettingAnswer{std::to_string(*row), ""};
    }
    if (setting.layout == KeyLayout::release) {
        if (value == "9") {
            return SettingAnswer{"1", ""};
        }
        if (value == "10") {
            return SettingAnswer{"2", ""};
        }
        return refused("9 or 10");
    }
    // Every other setting that a question asks is a number its two-character reading takes: the
    // palette entries in hexadecimal, the lines and colours in decimal.
    if (setting.form == ValueForm::hexadecimal) {
        if (!is_short_number(value, setting.form)) {
            return refused(
                "one or two hexadecimal digits, 00 to FF, or a sign and one, -F to -1 for F1 to "
                "FF");
        }
    } else if (!is_short_number(value, setting.form)) {
        return refused(key == question_key::prompt_lines
                           ? "a count as its question takes it: a decimal number of at most two "
                             "characters, -9 to 99, of which a board means 0 to 99"
                           : "a colour as its question takes it: a decimal number of at most two "
                             "characters, -9 to 99, of which a board means 0 to 15, or 0 to 3 in "
                             "the 4-colour mode");
    }
    return SettingAnswer{value, ""};
}

void SettingsInput::question_passed_over(const char* key, const char* reason) {
    passed_over_.emplace(key, reason);
}

std::string SettingsInput::why_not_asked(const std::string& key) const {
    const auto told = passed_over_.find(key);
    if (told != passed_over_.end()) {
        return told->second;
    }
    const size_t dot = key.find('.');
    if (dot == std::string::npos) {
        return {};
    }
    const auto section = passed_over_.find(key.substr(0, dot + 1));
    return section != passed_over_.end() ? section->second : std::string();
}

void SettingsInput::carry(const CarriedSettings& carried, const DriverImage& image) {
    carried_ = &carried;
    image_ = &image;
    carried_asked_.assign(setting_keys().size(), false);
}

std::optional<std::string> SettingsInput::carried_line() {
    // A run from --set alone looks no key up.
    const bool any = carried_ != nullptr && !carried_->empty();
    const SettingKey* const key = any ? questions_.find(key_) : nullptr;
    const CarriedSetting* const carried = key != nullptr ? carried_->find(*key) : nullptr;
    if (carried == nullptr) {
        return std::nullopt;
    }
    carried_asked_[place_of(*key)] = true;
    // A value in brackets is kept as it stands, but a mode's size is the menu row that gives it
    // where the driver holds another; any other value is held as the question finds it, since an
    // earlier question may have changed it.
    const std::optional<Setting> held = held_setting(*image_, *key);
    if (holds_value(held ? &*held : nullptr, key_, carried->value)) {
        return std::string();
    }
    if (is_bracketed_value(carried->value)) {
        if (key->layout == KeyLayout::menu) {
            const std::string& value = carried->value;
            const SettingAnswer row = answer_for_setting(key_, value.substr(1, value.size() - 2));
            if (row.error.empty()) {
                return row.line;
            }
        }
        return std::string();  // refused once the questions are over, unless held
    }
    return carried->line;
}

void SettingsInput::read_line(char* buffer, size_t capacity) {
    std::string line;
    const auto given = lines_.find(key_);
    if (given != lines_.end()) {
        line = given->second;
        asked_.push_back(&given->first);
    } else if (std::optional<std::string> carried = carried_line()) {
        line = std::move(*carried);
    } else if (is_section(key_)) {
        const std::string prefix = key_ + ".";
        const auto next = lines_.lower_bound(prefix);
        if ((next != lines_.end() && has_prefix(next->first, prefix.c_str())) ||
            (carried_ != nullptr && carried_->in_section(key_))) {
            line = "y";
        }
    }
    if (capacity > 0) {
        const size_t length = std::min(std::strlen(line.c_str()), capacity - 1);
        std::memcpy(buffer, line.c_str(), length);
        buffer[length] = '\0';
    }
    key_.clear();
}

std::vector<std::string> SettingsInput::unasked() const {
    std::vector<const std::string*> asked = asked_;
    std::sort(asked.begin(), asked.end(), std::less<>());  // pointers: a total order
    std::vector<std::string> keys;
    for (const auto& [key, line] : lines_) {
        if (!std::binary_search(asked.begin(), asked.end(), &key, std::less<>())) {
            keys.push_back(key);
        }
    }
    if (carried_ != nullptr) {
        carried_->for_each([&](const SettingKey& key, const CarriedSetting&) {
            if (!carried_asked_[place_of(key)]) {
                keys.push_back(key.name);
            }
        });
        std::sort(keys.begin(), keys.end());
    }
    return keys;
}

namespace {

// Problems found by walking the settings in the key table's order, told in the order of their
// names, as the settings given on the command line are.
void in_order_of_names(std::vector<NamedProblem>& problems) {
    std::sort(problems.begin(), problems.end(), [](const NamedProblem& a, const NamedProblem& b) {
        return std::less<>()(a.key, b.key);
    });
}

}  // namespace

std::vector<NamedProblem> named_problems(const SettingsInput& named, const CarriedSettings& carried,
                                         const DriverImage& image) {
    // The driver no longer changes here: decoded once for every setting.
    HeldSettings held(image, carried.size() + named.given().size());
    for (const std::string& name : named.unasked()) {
        const SettingKey* const key = find_setting_key(name);
        const CarriedSetting* const from_file = key != nullptr ? carried.find(*key) : nullptr;
        if (from_file == nullptr || !holds_value(held.held(*key), name, from_file->value)) {
            return {{NamedProblem::Kind::not_asked, name, named.why_not_asked(name)}};
        }
    }
    std::vector<NamedProblem> problems;
    carried.for_each([&](const SettingKey& key, const CarriedSetting& setting) {
        std::string why = carried_mismatch(image, held.held(key), key.name, setting.value);
        if (!why.empty()) {
            problems.push_back({NamedProblem::Kind::not_held, key.name, std::move(why)});
        }
    });
    if (!problems.empty()) {
        in_order_of_names(problems);
        return {problems.front()};
    }
    for (const auto& [name, line] : named.given()) {
        const SettingKey* const key = find_setting_key(name);
        std::string why = key != nullptr ? outside_board_range(image, held.decoded(*key)) : "";
        if (!why.empty()) {
            problems.push_back({NamedProblem::Kind::outside_range, name, std::move(why)});
        }
    }
    carried.for_each([&](const SettingKey& key, const CarriedSetting&) {
        std::string why = outside_board_range(image, held.decoded(key));
        if (!why.empty()) {
            problems.push_back({NamedProblem::Kind::outside_range, key.name, std::move(why)});
        }
    });
    in_order_of_names(problems);
    return problems;
}

}  // namespace kormix
