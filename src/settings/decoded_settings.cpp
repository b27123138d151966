/*
 * Turns a driver image into a list of settings by letting each row of the key table read its own
 * value, and compares two such lists. The list follows the table's order and leaves out rows that
 * read nothing, so a missing setting shows as a gap, not as an empty entry. The remaining
 * functions judge or word single values: the answer that stores a byte, a number no board can
 * mean, the printed form. The image must be resolved before it is decoded.
 */
#include "settings/decoded_settings.h"

#include <cstdio>

#include "colors/color_prompt.h"

namespace kormix {

// write_settings_json walks this result once beside the key table, so the entries must stay in
// table order.
DecodedSettings decode_settings(const DriverImage& image) {
    DecodedSettings settings;
    settings.reserve(setting_keys().size());
    for (const SettingKey& key : setting_keys()) {
        if (std::optional<Setting> setting = key.read(image)) {
            settings.push_back(std::move(*setting));
        }
    }
    return settings;
}

std::optional<Setting> decode_setting(const DriverImage& image, std::string_view name) {
    const SettingKey* const key = find_setting_key(name);
    if (key == nullptr) {
        return std::nullopt;  // a name that is no key names no setting
    }
    return decode_setting(image, *key);
}

// The top bytes are tested first, as they stand for negative answers: 251 gives -5 outside the
// 4-colour mode, where 100 to 246 give none.
std::optional<int> answer_for_stored(uint8_t stored, bool four_colors) {
    if (stored >= 256 - (four_colors ? 3 : 9)) {
        return stored - 256;  // a negative answer keeps its low byte
    }
    if (!four_colors) {
        return stored <= 99 ? std::optional<int>(stored) : std::nullopt;
    }
    const uint8_t index = four_color_index(stored);
    // An index equal to the byte means the byte is none of the four held colours, save for 0,
    // whose index is also 0. So 12 gives 2, while 7 gives none.
    return index != stored || stored == 0 ? std::optional<int>(index) : std::nullopt;
}

std::string outside_board_range(const DriverImage& image, std::string_view name) {
    const std::optional<Setting> setting = decode_setting(image, name);
    // The pointer is to a local copy, which outlives the call; a setting the driver lacks goes on
    // as null and gives an empty text.
    return outside_board_range(image, setting ? &*setting : nullptr);
}

std::string outside_board_range(const DriverImage& image, const Setting* setting) {
    if (setting == nullptr || setting->key->board() == BoardRange::any) {
        return {};
    }
    const bool color = setting->key->board() == BoardRange::color;
    const bool four = color && image.resolution_colors_word() == 4;
    // A count stored by the answer -5 is 251, above 99, and so is reported.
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
    switch (setting.key->form()) {
        case ValueForm::text:
            return setting.text;
        case ValueForm::decimal:
            return std::to_string(setting.number);
        case ValueForm::hexadecimal: {
            char text[16];
            // Two digits are the least, not the most: 7 gives "07H" and 4032 hexadecimal gives
            // "4032H".
            std::snprintf(text, sizeof text, "%02XH", static_cast<unsigned>(setting.number));
            return text;
        }
    }
    return {};
}

// The pointer leads into `settings`, so the list must outlive it and stay unchanged.
const Setting* find_setting(const DecodedSettings& settings, std::string_view name) {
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
    const SettingKeys& keys = setting_keys();
    // These point into the caller's lists; each change copies its values, so the result doesn't
    // depend on them.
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
        // A setting that only one side has gets past this test and is reported with the other side
        // empty.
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
