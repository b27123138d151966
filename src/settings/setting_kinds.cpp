#include "settings/setting_kinds.h"

#include <algorithm>
#include <cstdio>

#include "colors/color_editors.h"
#include "colors/color_prompt.h"
#include "modes/mode_line.h"
#include "modes/mode_tables.h"
#include "settings/decoded_settings.h"

namespace kormix::setting_kind {

namespace {

bool is_current(const DriverImage& image) {
    return image.signature == signature_current;
}

// The mode line's words without the blanks that align them in the menu.
std::string mode_text(const DriverImage& image, size_t record_offset) {
    const std::string line = mode_description(image, record_offset);
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

std::string hex_answer(uint8_t value) {
    const char* const digits = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0xF]};
}

// A value the question cannot give, kept as the driver stores it: in brackets.
std::string bracketed(const std::string& value) {
    return "[" + value + "]";
}

std::string number_answer(uint8_t stored, bool four_colors) {
    const std::optional<int> typed = answer_for_stored(stored, four_colors);
    return typed ? std::to_string(*typed) : bracketed(std::to_string(stored));
}

// A menu's answer: the size (with the colours where `with_colors`) of the row whose record the
// driver holds byte for byte; a record that is no row of the menu, in brackets as stored.
template <typename Table>
std::string menu_answer(const DriverImage& image, size_t record, const Table& table,
                        bool with_colors) {
    const std::string size = std::to_string(image.image_word(record + field::mode_width)) + "x" +
                             std::to_string(image.image_word(record + field::mode_height));
    const std::string sized =
        size + "x" + std::to_string(image.image_word(record + field::mode_colors));
    for (const auto& row : table) {
        if (std::equal(row.begin(), row.end(), image.data() + record)) {
            return with_colors ? sized : size;
        }
    }
    return bracketed(sized);
}

// A colour as its prompt shows it: in the 4-colour mode, the colour index.
Setting color_at(const DriverImage& image, const SettingKey& key, size_t offset) {
    const uint8_t stored = image.byte(offset);
    const bool four = image.resolution_colors_word() == 4;
    return Setting{&key, four ? four_color_index(stored) : stored, {}, number_answer(stored, four)};
}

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

SettingAnswer taken(const std::string& line) {
    return SettingAnswer{line, ""};
}

SettingAnswer refused(const char* why) {
    return SettingAnswer{"", why};
}

}  // namespace

std::optional<Setting> read_signature(const DriverImage& image, const SettingKey& key) {
    return Setting{&key, image.signature, {}, {}};
}

std::optional<Setting> read_kind(const DriverImage& image, const SettingKey& key) {
    return Setting{&key, 0, is_current(image) ? "current" : "older", {}};
}

std::optional<Setting> read_vector(const DriverImage& image, const SettingKey& key) {
    return Setting{&key, image.vector_number(), {}, hex_answer(image.vector_number())};
}

std::optional<Setting> read_resolution(const DriverImage& image, const SettingKey& key) {
    if (!is_current(image)) {
        return std::nullopt;
    }
    return Setting{&key, 0, mode_text(image, image.resolution_ptr),
                   menu_answer(image, image.resolution_ptr, mode_table_16, true)};
}

std::optional<Setting> read_autoshade(const DriverImage& image, const SettingKey& key) {
    if (!is_current(image)) {
        return std::nullopt;
    }
    // Unless the driver says it renders with its own record, AutoShade uses the 16-colour one.
    // The question sets the own record either way.
    const bool own_record = image.byte(image.vector_ptr + field::autoshade_select) == 1;
    return Setting{&key, 0,
                   mode_text(image, own_record ? image.autoshade_ptr : image.resolution_ptr),
                   menu_answer(image, image.autoshade_ptr, mode_table_256, false)};
}

std::optional<Setting> read_color_model(const DriverImage& image, const SettingKey& key) {
    if (image.resolution_colors_byte() != 16) {
        return Setting{&key, 0, "neither", {}};  // shown, and not asked
    }
    const bool ten = is_release_10_model(image);
    return Setting{&key, 0, ten ? "Release 10" : "Release 9", ten ? "10" : "9"};
}

std::optional<Setting> read_prompt_lines(const DriverImage& image, const SettingKey& key) {
    const uint8_t lines = image.byte(image.config_ptr + field::command_prompt_lines);
    return Setting{&key, lines, {}, number_answer(lines, false)};
}

std::optional<Setting> read_screen_color(const DriverImage& image, const SettingKey& key) {
    if (!is_current(image)) {
        return std::nullopt;
    }
    const ScreenColorPrompt& prompt = screen_color_prompts.at(static_cast<size_t>(key.number));
    return color_at(image, key, screen_color_offset(image, prompt));
}

std::optional<Setting> read_palette(const DriverImage& image, const SettingKey& key) {
    if (!is_current(image)) {
        return std::nullopt;
    }
    const size_t entry = static_cast<size_t>(key.number);
    size_t offset{};
    switch (image.resolution_colors_byte()) {
        case 16:
            offset = image.palette_ptr + entry;
            break;
        case 4:
            // The four questions of the 4-colour mode, for its palette registers.
            if (entry >= std::size(four_color_palette_registers)) {
                return std::nullopt;
            }
            offset = image.palette_ptr + four_color_palette_registers[entry];
            break;
        default:
            return std::nullopt;  // no palette question is asked
    }
    const uint8_t value = image.byte(offset);
    return Setting{&key, value, {}, hex_answer(value)};
}

std::optional<Setting> read_drawing_color(const DriverImage& image, const SettingKey& key) {
    if (!is_current(image)) {
        return std::nullopt;
    }
    return color_at(image, key, image.drawing_entry(static_cast<size_t>(key.number)));
}

SettingAnswer take_nothing(const SettingKey&, const std::string&) {
    return refused(
        "a fact of the driver, shown by --show, that no question asks and "
        "nothing sets");
}

SettingAnswer take_vector(const SettingKey&, const std::string& value) {
    // The question reads one or two hexadecimal digits and stops on anything else first.
    if ((value.size() != 1 && value.size() != 2) || !is_digit(value[0], ValueForm::hexadecimal) ||
        !is_digit(value.back(), ValueForm::hexadecimal)) {
        return refused("one or two hexadecimal digits, 00 to FF");
    }
    return taken(value);
}

SettingAnswer take_resolution(const SettingKey&, const std::string& value) {
    const std::optional<int> row = menu_row(value, mode_table_16, true);
    return row ? taken(std::to_string(*row))
               : refused("a row from 1 to 7, or WIDTHxHEIGHT[xCOLORS] of one mode");
}

SettingAnswer take_autoshade(const SettingKey&, const std::string& value) {
    const std::optional<int> row = menu_row(value, mode_table_256, false);
    return row ? taken(std::to_string(*row))
               : refused("a row from 1 to 5, or WIDTHxHEIGHT of one mode");
}

SettingAnswer take_release(const SettingKey&, const std::string& value) {
    // The menu's rows: 1 for Release 9, 2 for Release 10.
    if (value == "9") {
        return taken("1");
    }
    if (value == "10") {
        return taken("2");
    }
    return refused("9 or 10");
}

SettingAnswer take_count(const SettingKey& key, const std::string& value) {
    return is_short_number(value, key.form())
               ? taken(value)
               : refused(
                     "a count as its question takes it: a decimal number of at most two "
                     "characters, -9 to 99, of which a board means 0 to 99");
}

SettingAnswer take_color(const SettingKey& key, const std::string& value) {
    return is_short_number(value, key.form())
               ? taken(value)
               : refused(
                     "a colour as its question takes it: a decimal number of at most two "
                     "characters, -9 to 99, of which a board means 0 to 15, or 0 to 3 in the "
                     "4-colour mode");
}

SettingAnswer take_palette(const SettingKey& key, const std::string& value) {
    return is_short_number(value, key.form())
               ? taken(value)
               : refused(
                     "one or two hexadecimal digits, 00 to FF, or a sign and one, -F to -1 for "
                     "F1 to FF");
}

}  // namespace kormix::setting_kind
