#pragma once

#include <map>
#include <string>

#include "image/driver_image.h"

namespace kormix {

// A setting read from a settings file: the value it asks the driver to hold, and where it was
// read ("my.conf:12"), for the refusals.
struct CarriedSetting {
    std::string value;
    std::string where;
};
using CarriedSettings = std::map<std::string, CarriedSetting>;

// Text from a file as a message can quote it: what cannot be printed as "?", and no more than
// `shown` characters of it.
std::string quoted(const std::string& text, size_t shown = 40);

// Whether the driver holds `value` for `key` now, compared as its question reads answers (7A and
// 7a, 1 and 640x480x16 are one value). A value held in brackets is compared as it is written.
bool holds_value(const DriverImage& image, const std::string& key, const std::string& value);

// The answer that leaves a question's value as it is: 0 at a menu, empty elsewhere.
std::string keeping_answer(const std::string& key);

// Why the driver, once the questions are over, does not hold the carried value: empty when it
// does.
std::string carried_mismatch(const DriverImage& image, const std::string& key,
                             const std::string& value);

}  // namespace kormix
