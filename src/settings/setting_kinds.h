#pragma once

#include <optional>
#include <string>

#include "image/driver_image.h"
#include "settings/setting_keys.h"

namespace kormix::setting_kind {

// How each kind of row of the key table reads its setting from the image and takes a value given
// by name; a row names one of each (the row's `number` says which screen colour, palette entry or
// drawing colour it is).

std::optional<Setting> read_signature(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_kind(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_vector(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_resolution(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_autoshade(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_color_model(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_prompt_lines(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_screen_color(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_palette(const DriverImage& image, const SettingKey& key);
std::optional<Setting> read_drawing_color(const DriverImage& image, const SettingKey& key);

// A fact: refused, since nothing sets it.
SettingAnswer take_nothing(const SettingKey& key, const std::string& value);
SettingAnswer take_vector(const SettingKey& key, const std::string& value);
SettingAnswer take_resolution(const SettingKey& key, const std::string& value);
SettingAnswer take_autoshade(const SettingKey& key, const std::string& value);
SettingAnswer take_release(const SettingKey& key, const std::string& value);
SettingAnswer take_count(const SettingKey& key, const std::string& value);
SettingAnswer take_color(const SettingKey& key, const std::string& value);
SettingAnswer take_palette(const SettingKey& key, const std::string& value);

}  // namespace kormix::setting_kind
