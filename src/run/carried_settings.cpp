#include "run/carried_settings.h"

#include <cstdlib>

#include "dialogue/question_keys.h"
#include "run/named_settings.h"
#include "settings/decoded_settings.h"

namespace kormix {

namespace {

// The driver's setting as its question would take it back; none for what no question asks.
std::optional<Setting> current_setting(const DriverImage& image, const std::string& key) {
    std::optional<Setting> setting = decode_setting(image, key);
    return setting && !setting->answer.empty() ? setting : std::nullopt;
}

// One value in one spelling: the menus by row, the numbers by their value.
std::string normalized(const std::string& key, const std::string& value) {
    if (is_bracketed_value(value)) {
        return value;
    }
    const SettingAnswer answer = answer_for_setting(key, value);
    if (!answer.error.empty()) {
        return "?" + value;  // equal to no value a driver holds
    }
    const SettingKey* setting = find_setting_key(key);
    if (setting != nullptr && setting->form != ValueForm::text) {
        const long number = std::strtol(answer.line.c_str(), nullptr,
                                        setting->form == ValueForm::hexadecimal ? 16 : 10);
        return std::to_string(setting->form == ValueForm::hexadecimal ? number & 0xFF : number);
    }
    return answer.line;
}

}  // namespace

std::string quoted(const std::string& text, size_t shown) {
    std::string printable;
    for (const char c : text.substr(0, shown)) {
        printable += c >= ' ' && c <= '~' ? c : '?';
    }
    return text.size() > shown ? printable + "..." : printable;
}

bool holds_value(const DriverImage& image, const std::string& key, const std::string& value) {
    const std::optional<Setting> setting = current_setting(image, key);
    return setting && normalized(key, setting->answer) == normalized(key, value);
}

std::string keeping_answer(const std::string& key) {
    const bool menu = key == question_key::resolution || key == question_key::autoshade ||
                      key == question_key::color_model;
    return menu ? "0" : "";
}

std::string carried_mismatch(const DriverImage& image, const std::string& key,
                             const std::string& value) {
    const std::optional<Setting> setting = current_setting(image, key);
    if (!setting) {
        return "this driver has no such setting, so nothing was written";
    }
    if (normalized(key, setting->answer) == normalized(key, value)) {
        return {};
    }
    std::string why = "once the questions are over this driver holds " + setting->answer +
                      ", not " + quoted(value);
    if (is_bracketed_value(value)) {
        why += ", a value no answer gives (kept only where a driver holds it already)";
    } else if (key == "screen.graphics-background" || key == question_key::drawing_background) {
        why += " (the graphics and drawing backgrounds are kept equal)";
    } else if (image.resolution_colors_word() == 4 && setting->key->form == ValueForm::decimal &&
               key != question_key::prompt_lines) {
        why += " (the 4-colour mode takes a colour as 0 to 3)";
    }
    return why + ", so nothing was written";
}

}  // namespace kormix
