#include "settings/decoded_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "colors/color_editors.h"
#include "colors/color_prompt.h"
#include "dialogue/question_keys.h"
#include "modes/mode_line.h"
#include "modes/mode_tables.h"

namespace kormix {

namespace {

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

class Decoder {
public:
    // With `only`, the one setting of that key (if the driver has it).
    Decoder(const DriverImage& image, const SettingKey* only) : image_(image), only_(only) {
        if (only == nullptr) {
            settings_.reserve(setting_keys().size());
        }
    }

    bool wants(std::string_view name) const { return only_ == nullptr || only_->name == name; }
    // Compared as views, inline: most prefixes are a few bytes known here, each compared without
    // a call at every question of a run from a settings file.
    bool wants_section(std::string_view prefix) const {
        return only_ == nullptr || std::string_view(only_->name).substr(0, prefix.size()) == prefix;
    }
    const std::string* only() const { return only_ != nullptr ? &only_->name : nullptr; }
    // Whether the one setting wanted is of a colour section.
    bool only_in_section() const { return only_ != nullptr && only_->section != nullptr; }

    void number(std::string_view name, int value, std::string answer = {}) {
        if (!wants(name)) {
            return;
        }
        add(Setting{key(name), value, {}, std::move(answer)});
    }
    void text(std::string_view name, std::string value, std::string answer = {}) {
        if (!wants(name)) {
            return;
        }
        add(Setting{key(name), 0, std::move(value), std::move(answer)});
    }
    // A colour as its prompt shows it: in the 4-colour mode, the colour index.
    void color(std::string_view name, size_t offset) {
        if (!wants(name)) {
            return;
        }
        const uint8_t stored = image_.byte(offset);
        const bool four = image_.resolution_colors_word() == 4;
        add(Setting{
            key(name), four ? four_color_index(stored) : stored, {}, number_answer(stored, four)});
    }

    DecodedSettings take() { return std::move(settings_); }
    std::optional<Setting> take_one() { return std::move(one_); }

private:
    // One setting is kept by itself: a decoding at each question of a run from a settings file
    // needs no list.
    void add(Setting setting) {
        if (only_ != nullptr) {
            one_ = std::move(setting);
        } else {
            settings_.push_back(std::move(setting));
        }
    }

    // The settings come in the key table's order, so the search goes on from the last key found
    // and each takes a step or two rather than a pass over the whole table.
    const SettingKey* key(std::string_view name) {
        if (only_ != nullptr) {
            return only_;  // one setting: its key given
        }
        const std::vector<SettingKey>& keys = setting_keys();
        const auto found = std::find_if(next_key_, keys.end(),
                                        [name](const SettingKey& key) { return key.name == name; });
        if (found != keys.end()) {
            next_key_ = std::next(found);
            return &*found;
        }
        return find_setting_key(std::string(name));
    }

    const DriverImage& image_;
    const SettingKey* only_;
    DecodedSettings settings_;
    std::optional<Setting> one_;
    std::vector<SettingKey>::const_iterator next_key_ = setting_keys().begin();
};

}  // namespace

namespace {

// The settings of the header, which every kind of driver has.
void decode_header(const DriverImage& image, Decoder& out, bool current) {
    out.number("signature", image.signature);
    out.text("kind", current ? "current" : "older");
    // The answers are made only for a setting that is wanted: one setting is decoded at each
    // question of a run from a settings file.
    if (out.wants("vector")) {
        out.number("vector", image.vector_number(), hex_answer(image.vector_number()));
    }
    if (current && out.wants_section("resolution")) {
        out.text("resolution", mode_text(image, image.resolution_ptr),
                 menu_answer(image, image.resolution_ptr, mode_table_16, true));
    }
    if (current && out.wants_section("autoshade")) {
        // Unless the driver says it renders with its own record, AutoShade uses the 16-colour one.
        // The question sets the own record either way.
        const bool own_record = image.byte(image.vector_ptr + field::autoshade_select) == 1;
        out.text("autoshade",
                 mode_text(image, own_record ? image.autoshade_ptr : image.resolution_ptr),
                 menu_answer(image, image.autoshade_ptr, mode_table_256, false));
    }
    if (!out.wants_section("color-model")) {
    } else if (image.resolution_colors_byte() != 16) {
        out.text("color-model", "neither");
    } else if (is_release_10_model(image)) {
        out.text("color-model", "Release 10", "10");
    } else {
        out.text("color-model", "Release 9", "9");
    }
    if (out.wants("prompt-lines")) {
        const uint8_t lines = image.byte(image.config_ptr + field::command_prompt_lines);
        out.number("prompt-lines", lines, number_answer(lines, false));
    }
}

void decode(const DriverImage& image, Decoder& out) {
    const bool current = image.signature == signature_current;
    // One setting of a colour section needs none of the header's decoded.
    if (!out.only_in_section()) {
        decode_header(image, out, current);
    }
    if (!current) {
        return;
    }
    if (out.wants_section("screen.")) {
        for (const ScreenColorPrompt& prompt : screen_color_prompts) {
            if (out.wants_section(prompt.key)) {
                out.color(prompt.key, screen_color_offset(image, prompt));
            }
        }
    }
    if (out.wants_section("palette.")) {
        switch (image.resolution_colors_byte()) {
            case 16:
                for (size_t i = 0; i < 16; ++i) {
                    const uint8_t value = image.byte(image.palette_ptr + i);
                    out.number(NumberedName(question_key::palette_section, static_cast<int>(i)),
                               value, hex_answer(value));
                }
                break;
            case 4:
                for (size_t k = 0; k < 4; ++k) {
                    const uint8_t value =
                        image.byte(image.palette_ptr + four_color_palette_registers[k]);
                    out.number(NumberedName(question_key::palette_section, static_cast<int>(k)),
                               value, hex_answer(value));
                }
                break;
            default:
                break;
        }
    }
    out.color("drawing.background", image.drawing_entry(0));
    if (out.only() != nullptr) {
        // One drawing colour, found by its number rather than among all 255. The name is a key
        // of the table, so a number after the section's name is one of 1 to 255.
        const std::string& name = *out.only();
        constexpr std::string_view prefix = "drawing.";
        int n = 0;
        const char* const end = name.data() + name.size();
        if (out.wants_section(prefix) &&
            std::from_chars(name.data() + prefix.size(), end, n).ptr == end) {
            out.color(name, image.drawing_entry(n));
        }
        return;
    }
    for (int n = 1; n < 256; ++n) {
        out.color(NumberedName(question_key::drawing_section, n), image.drawing_entry(n));
    }
}

}  // namespace

DecodedSettings decode_settings(const DriverImage& image) {
    Decoder out(image, nullptr);
    decode(image, out);
    return out.take();
}

std::optional<Setting> decode_setting(const DriverImage& image, const SettingKey& key) {
    Decoder out(image, &key);
    decode(image, out);
    return out.take_one();
}

std::optional<Setting> decode_setting(const DriverImage& image, const std::string& name) {
    const SettingKey* const key = find_setting_key(name);
    if (key == nullptr) {
        return std::nullopt;  // a name that is no key names no setting
    }
    return decode_setting(image, *key);
}

std::optional<int> answer_for_stored(uint8_t stored, bool four_colors) {
    if (stored >= 256 - (four_colors ? 3 : 9)) {
        return stored - 256;  // a negative answer keeps its low byte
    }
    if (!four_colors) {
        return stored <= 99 ? std::optional<int>(stored) : std::nullopt;
    }
    const uint8_t index = four_color_index(stored);
    return index != stored || stored == 0 ? std::optional<int>(index) : std::nullopt;
}

std::string outside_board_range(const DriverImage& image, const std::string& name) {
    const std::optional<Setting> setting = decode_setting(image, name);
    return outside_board_range(image, setting ? &*setting : nullptr);
}

std::string outside_board_range(const DriverImage& image, const Setting* setting) {
    if (setting == nullptr || setting->key->form != ValueForm::decimal) {
        return {};
    }
    const bool color = setting->name() != "prompt-lines";
    const bool four = color && image.resolution_colors_word() == 4;
    const int highest = !color ? 99 : four ? 3 : 15;
    if (setting->number <= highest) {
        return {};
    }
    // The 4-colour mode shows its index 0 to 3 of 0, 3, 12 and 15; any other byte as it is.
    const std::string stored = std::to_string(setting->number);
    return "stored as " + stored + ", outside " +
           (!color ? std::string("the counts 0 to 99")
            : four ? std::string("the 4-colour mode's colours 0 to 3 (held as 0, 3, 12 and 15)")
                   : std::string("the colours 0 to 15"));
}

bool is_bracketed_value(const std::string& answer) {
    return !answer.empty() && answer.front() == '[';
}

std::string format_value(const Setting& setting) {
    switch (setting.key->form) {
        case ValueForm::text:
            return setting.text;
        case ValueForm::decimal:
            return std::to_string(setting.number);
        case ValueForm::hexadecimal: {
            char text[16];
            std::snprintf(text, sizeof text, "%02XH", static_cast<unsigned>(setting.number));
            return text;
        }
    }
    return {};
}

const Setting* find_setting(const DecodedSettings& settings, const std::string& name) {
    for (const Setting& setting : settings) {
        if (setting.name() == name) {
            return &setting;
        }
    }
    return nullptr;
}

std::vector<SettingChange> diff_settings(const DecodedSettings& before,
                                         const DecodedSettings& after) {
    // Every setting's key is an entry of the key table, so its place there is its index.
    const std::vector<SettingKey>& keys = setting_keys();
    std::vector<const Setting*> old_values(keys.size(), nullptr);
    std::vector<const Setting*> new_values(keys.size(), nullptr);
    for (const Setting& setting : before) {
        old_values[place_of(*setting.key)] = &setting;
    }
    for (const Setting& setting : after) {
        new_values[place_of(*setting.key)] = &setting;
    }
    std::vector<SettingChange> changes;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SettingKey& key = keys[i];
        const Setting* old_value = old_values[i];
        const Setting* new_value = new_values[i];
        if (old_value == nullptr && new_value == nullptr) {
            continue;
        }
        if (old_value != nullptr && new_value != nullptr && *old_value == *new_value) {
            continue;
        }
        SettingChange change{&key, std::nullopt, std::nullopt};
        if (old_value) {
            change.before = *old_value;
        }
        if (new_value) {
            change.after = *new_value;
        }
        changes.push_back(change);
    }
    return changes;
}

}  // namespace kormix
