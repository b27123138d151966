#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/driver_image.h"
#include "settings/decoded_settings.h"
#include "settings/setting_keys.h"

namespace kormix {

// Where in a settings file a setting was read, for the refusals: the file's name, one text shared
// by every setting of the file rather than a copy in each, and the line in a file of lines.
struct FilePlace {
    std::shared_ptr<const std::string> file;
    std::optional<size_t> line;  // none in the JSON
    // As a refusal names it: "my.conf:12", or "my.conf" for the JSON.
    std::string text() const;
};

// A setting read from a settings file: the value it asks the driver to hold, the line that answers
// its question where the driver does not hold it already, and where it was read.
struct CarriedSetting {
    std::string value;
    std::string line;
    FilePlace where;
};

// The settings a file carries, each by its key's place in the key table: a run looks one up at
// each of its questions and after them, so by place rather than by a search of names.
class CarriedSettings {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // Null where the file carries no setting of that key.
    const CarriedSetting* find(const SettingKey& key) const;
    const CarriedSetting* find(const std::string& name) const;
    // The setting of `key`, carried from here on in place of any before it.
    void add(const SettingKey& key, CarriedSetting setting);
    void erase(const SettingKey& key);
    // Whether any setting carried is one of the colour section `section` ("screen").
    bool in_section(const std::string& section) const;
    // Each setting carried, as each(key, setting), in the key table's order.
    template <typename Each>
    void for_each(Each each) const {
        for (const SettingKey& key : setting_keys()) {
            if (const CarriedSetting* const setting = find(key)) {
                each(key, *setting);
            }
        }
    }

private:
    // Sized for the whole key table by the first setting added: empty for a run without a file.
    std::vector<std::optional<CarriedSetting>> by_place_;
    size_t count_{};
};

// Text from a file as a message can quote it: what cannot be printed as "?", and no more than
// `shown` characters of it.
std::string quoted(const std::string& text, size_t shown = 40);

// The driver's setting `key` as its question would take it back; none for what no question asks.
std::optional<Setting> held_setting(const DriverImage& image, const SettingKey& key);

// A driver's settings decoded once and found by key, for the checks made of every setting once
// the questions are over: one decoding of the whole driver rather than one for each key.
class HeldSettings {
public:
    // For `lookups` keys to come: a few are each decoded alone, which costs less than the whole.
    HeldSettings(const DriverImage& image, size_t lookups);
    // As decode_setting gives it; null where the driver lacks it.
    // The setting found stays valid until the next is asked for.
    const Setting* decoded(const SettingKey& key);
    // As held_setting gives it; null for what no question asks.
    const Setting* held(const SettingKey& key);

private:
    const DriverImage& image_;
    bool whole_;
    DecodedSettings settings_;            // every setting, or the last one decoded alone
    std::vector<const Setting*> by_key_;  // by place in the key table; null where it lacks one
};

// Whether the driver holds `value` for `key` (its setting `held`, null for none), compared as its
// question reads answers (7A and 7a, 1 and 640x480x16 are one value). A value held in brackets is
// compared as it is written.
bool holds_value(const Setting* held, std::string_view key, const std::string& value);

// Why the driver, once the questions are over, does not hold the carried value: empty when it
// does.
std::string carried_mismatch(const DriverImage& image, const Setting* held, std::string_view key,
                             const std::string& value);

}  // namespace kormix
