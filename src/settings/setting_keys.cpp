#include "settings/setting_keys.h"

#include "colors/color_editors.h"
#include "dialogue/question_keys.h"

namespace kormix {

namespace {

std::vector<SettingKey> make_keys() {
    const char* const color = "0 to 15 (0 to 3 in the 4-colour mode)";
    std::vector<SettingKey> keys = {
        {"signature", ValueForm::hexadecimal, "4032 (current kind) or 6160 (older kind)"},
        {"kind", ValueForm::text, "current or older"},
        {question_key::vector, ValueForm::hexadecimal, "00 to FF"},
        {question_key::resolution, ValueForm::text, "a 16-colour mode, menu rows 1 to 7"},
        {question_key::autoshade, ValueForm::text, "a 256-colour mode, menu rows 1 to 5"},
        {question_key::color_model, ValueForm::text,
         "Release 9, Release 10, or neither (not 16 colours)"},
        {question_key::prompt_lines, ValueForm::decimal, "0 to 99"},
    };
    for (const ScreenColorPrompt& prompt : screen_color_prompts) {
        keys.push_back({std::string(prompt.key), ValueForm::decimal, color});
    }
    for (int i = 0; i < 16; ++i) {
        keys.push_back({std::string(question_key::palette_section) + "." + std::to_string(i),
                        ValueForm::hexadecimal,
                        "00 to FF (palette.0 to palette.3 only, in the 4-colour mode)"});
    }
    keys.push_back({question_key::drawing_background, ValueForm::decimal, color});
    for (int n = 1; n < 256; ++n) {
        keys.push_back({std::string(question_key::drawing_section) + "." + std::to_string(n),
                        ValueForm::decimal, color});
    }
    return keys;
}

}  // namespace

// Made on first use and kept to the end: taking the table apart at exit would cost as much as
// making it.
const std::vector<SettingKey>& setting_keys() {
    static const std::vector<SettingKey>& keys = *new std::vector<SettingKey>(make_keys());
    return keys;
}

const SettingKey* find_setting_key(const std::string& name) {
    for (const SettingKey& key : setting_keys()) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

}  // namespace kormix
