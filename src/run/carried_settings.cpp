/*
 * Stores the settings a file carries and compares them with those decoded from a driver image.
 * CarriedSettings and HeldSettings both index their tables by place_of(key), so one key finds its
 * carried value and its held one without a search. A held setting then goes with the carried text
 * to holds_value for a yes or no, or to carried_mismatch for a reason in words. Both rest on
 * same_value, which puts differing texts through normalized before it calls them different.
 */
#include "run/carried_settings.h"

#include <algorithm>
#include <cstdlib>

#include "dialogue/question_keys.h"
#include "settings/decoded_settings.h"

namespace kormix {

namespace {

// Drops the first and last characters unseen, so the caller must have tested is_bracketed_value
// first; substr would throw on an empty text.
std::string unbracketed(const std::string& value) {
    return value.substr(1, value.size() - 2);
}

// One value in one spelling: the menus by row, the numbers by their value.
std::string normalized(std::string_view key, const std::string& value) {
    if (is_bracketed_value(value)) {
        return value;
    }
    const SettingKey* const setting = find_setting_key(key);
    const SettingAnswer answer =
        setting != nullptr ? answer_for_setting(*setting, value) : SettingAnswer{};
    if (setting == nullptr || !answer.error.empty()) {
        return "?" + value;  // equal to no value a driver holds
    }
    // The menus' answers are their rows, decimal numbers too.
    const bool hexadecimal = setting->form() == ValueForm::hexadecimal;
    // The mask folds a negative hex answer onto its byte: -F reads as -15, and & 0xFF makes that
    // 241, the same as F1. 7A and 7a both become 122.
    const long number = std::strtol(answer.line.c_str(), nullptr, hexadecimal ? 16 : 10);
    return std::to_string(hexadecimal ? number & 0xFF : number);
}

// Whether `held` (an answer the driver's setting takes back) and `value` are one value. Equal
// texts are one value whatever they are, so only texts that differ are put in one spelling.
bool same_value(std::string_view key, const std::string& held, const std::string& value) {
    if (held == value) {
        return true;
    }
    // A mode's size in brackets stands for that size, which a row of its menu may give.
    if (is_bracketed_value(value) && !is_bracketed_value(held) &&
        find_setting_key(key)->layout() == KeyLayout::menu) {
        return normalized(key, held) == normalized(key, unbracketed(value));
    }
    return normalized(key, held) == normalized(key, value);
}

}  // namespace

std::string FilePlace::text() const {
    // `file` must be set, since it is dereferenced with or without a line.
    return line ? *file + ":" + std::to_string(*line) : *file;
}

const CarriedSetting* CarriedSettings::find(const SettingKey& key) const {
    if (by_place_.empty()) {
        return nullptr;  // nothing added yet
    }
    // The pointer returned leads into by_place_ itself, so erasing that key ends its use, and
    // adding the key again changes what it shows.
    const std::optional<CarriedSetting>& place = by_place_[place_of(key)];
    return place ? &*place : nullptr;
}

const CarriedSetting* CarriedSettings::find(const std::string& name) const {
    const SettingKey* const key = find_setting_key(name);
    return key != nullptr ? find(*key) : nullptr;
}

void CarriedSettings::add(const SettingKey& key, CarriedSetting setting) {
    by_place_.resize(setting_keys().size());
    std::optional<CarriedSetting>& place = by_place_[place_of(key)];
    // Counted before the assignment below fills the slot; replacing a setting leaves the count as
    // it was.
    count_ += place ? 0 : 1;
    place = std::move(setting);
}

void CarriedSettings::erase(const SettingKey& key) {
    // Guards the index while the table is still empty, and keeps the count from dropping for a key
    // that is not carried.
    if (find(key) != nullptr) {
        by_place_[place_of(key)].reset();
        --count_;
    }
}

bool CarriedSettings::in_section(const std::string& section) const {
    return std::any_of(setting_keys().begin(), setting_keys().end(), [&](const SettingKey& key) {
        return key.section() != nullptr && section == key.section() && find(key) != nullptr;
    });
}

std::optional<Setting> held_setting(const DriverImage& image, const SettingKey& key) {
    std::optional<Setting> setting = decode_setting(image, key);
    if (setting && setting->answer.empty()) {
        setting.reset();
    }
    return setting;
}

// Up to 8 lookups decode singly at each call; from 9 on, everything is decoded here, once. The
// image is kept by reference and must outlive this object.
HeldSettings::HeldSettings(const DriverImage& image, size_t lookups)
    : image_(image), whole_(lookups > 8) {
    if (!whole_) {
        return;
    }
    settings_ = decode_settings(image);
    by_key_.assign(setting_keys().size(), nullptr);
    for (const Setting& setting : settings_) {
        // These point into settings_, which decoded leaves alone when whole_ is set, so they stay
        // valid.
        by_key_[place_of(*setting.key)] = &setting;
    }
}

const Setting* HeldSettings::decoded(const SettingKey& key) {
    if (!whole_) {
        std::optional<Setting> one = decode_setting(image_, key);
        // Holds one element or none; the blank Setting only fills the argument when the count is
        // 0.
        settings_.assign(one ? 1 : 0, one ? *one : Setting{});
        return settings_.empty() ? nullptr : &settings_.front();
    }
    return by_key_[place_of(key)];
}

const Setting* HeldSettings::held(const SettingKey& key) {
    const Setting* const setting = decoded(key);
    return setting != nullptr && !setting->answer.empty() ? setting : nullptr;
}

std::string quoted(const std::string& text, size_t shown) {
    std::string printable;
    for (const char c : text.substr(0, shown)) {
        // Works byte by byte, so a character of several bytes becomes as many question marks.
        printable += c >= ' ' && c <= '~' ? c : '?';
    }
    return text.size() > shown ? printable + "..." : printable;
}

bool holds_value(const Setting* held, std::string_view key, const std::string& value) {
    return held != nullptr && same_value(key, held->answer, value);
}

std::string carried_mismatch(const DriverImage& image, const Setting* setting, std::string_view key,
                             const std::string& value) {
    if (setting == nullptr) {
        return "this driver has no such setting, so nothing was written";
    }
    if (same_value(key, setting->answer, value)) {
        return {};
    }
    // The first reason that fits is the only one added; with none, the message just gives the two
    // values.
    std::string why = "once the questions are over this driver holds " + setting->answer +
                      ", not " + quoted(value);
    if (is_bracketed_value(value)) {
        why += ", a value no answer gives (kept only where a driver holds it already)";
    } else if (key == "screen.graphics-background" || key == question_key::drawing_background) {
        why += " (the graphics and drawing backgrounds are kept equal)";
    } else if (image.resolution_colors_word() == 4 && setting->key->board() == BoardRange::color) {
        why += " (the 4-colour mode takes a colour as 0 to 3)";
    }
    return why + ", so nothing was written";
}

}  // namespace kormix
