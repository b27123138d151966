#include "run/named_settings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "dialogue/question_keys.h"
#include "image/driver_image.h"
#include "settings/decoded_settings.h"
#include "settings/setting_keys.h"

namespace kormix {

namespace {

bool is_section(const std::string& key) {
    return key == question_key::screen_section || key == question_key::palette_section ||
           key == question_key::drawing_section;
}

// What a misspelt key was most likely meant to be; for a section's name alone ("screen"), the
// first of its keys.
std::string unknown_key(const std::string& key) {
    std::vector<std::string> names;
    std::vector<std::string> in_section;
    for (const SettingKey& setting : setting_keys()) {
        if (!setting.read_only()) {
            names.emplace_back(setting.name());
            if (setting.name().compare(0, key.size() + 1, key + ".") == 0 &&
                in_section.size() < 3) {
                in_section.emplace_back(setting.name());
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
        return SettingAnswer{"", unknown_key(key)};
    }
    return answer_for_setting(*setting, value);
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
        if (key->layout() == KeyLayout::menu) {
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
                keys.emplace_back(key.name());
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
        std::string why = carried_mismatch(image, held.held(key), key.name(), setting.value);
        if (!why.empty()) {
            problems.push_back(
                {NamedProblem::Kind::not_held, std::string(key.name()), std::move(why)});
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
            problems.push_back(
                {NamedProblem::Kind::outside_range, std::string(key.name()), std::move(why)});
        }
    });
    in_order_of_names(problems);
    return problems;
}

}  // namespace kormix
