#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/driver_image.h"
#include "settings/setting_keys.h"

namespace kormix {

// A driver's settings in key order: those the dialogue shows or asks for this driver, so an
// older driver has fewer, and a 4-colour mode four palette entries.
using DecodedSettings = std::vector<Setting>;

// Decodes a loaded, checked and resolved image: each row of the key table reads its setting.
DecodedSettings decode_settings(const DriverImage& image);
// The one setting of that name, as decode_settings gives it; none where the driver lacks it.
std::optional<Setting> decode_setting(const DriverImage& image, std::string_view name);
// The same for a key of the table, found already.
inline std::optional<Setting> decode_setting(const DriverImage& image, const SettingKey& key) {
    return key.read(image);
}

// The answer a colour or number question takes to store `stored`: in the 4-colour mode (for the
// colours) the index 0 to 3 of 0, 3, 12 and 15, and -3 to -1 for 253 to 255; elsewhere 0 to 99
// as they are, and -9 to -1 for 247 to 255. None for any other value.
std::optional<int> answer_for_stored(uint8_t stored, bool four_colors);

// Where the setting `name` holds a value that no board can mean, though its question takes the
// answer that stores it (a colour above 15, or above 3 in the 4-colour mode; a count above 99,
// as a negative answer stores it), the value as stored and the range: "stored as 99, outside the
// colours 0 to 15". Empty for a value within, and for a setting the driver lacks.
std::string outside_board_range(const DriverImage& image, std::string_view name);
// The same for the setting as decoded (null where the driver lacks it).
std::string outside_board_range(const DriverImage& image, const Setting* setting);

// Whether an answer is a value the question cannot give, kept as the driver stores it and
// written in brackets ("[7]"), which no typed answer gives.
bool is_bracketed_value(const std::string& answer);

// The value as text: decimal, two (or more) hexadecimal digits and "H", or the text itself.
std::string format_value(const Setting& setting);

const Setting* find_setting(const DecodedSettings& settings, std::string_view name);

// A setting that differs between two decodings; a setting only one of them has lacks the other.
struct SettingChange {
    const SettingKey* key;
    std::optional<Setting> before;
    std::optional<Setting> after;
};

// The changes from `before` to `after`, in key order.
std::vector<SettingChange> diff_settings(const DecodedSettings& before,
                                         const DecodedSettings& after);

}  // namespace kormix
