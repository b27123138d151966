// Random drivers and random settings by name, for the property tests of the named settings.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kormix::testing {

// A random driver: either kind (its signature in `signature`), any mode row (the 4-colour one
// among them), either colour model, random screen colours and palette.
std::vector<uint8_t> random_driver(std::mt19937& random, uint16_t& signature);

// Up to eleven random settings by name: `values` as --set takes them, `lines` what an operator
// types at each question for the same.
void random_settings(std::mt19937& random, std::map<std::string, std::string>& values,
                     std::map<std::string, std::string>& lines);

}  // namespace kormix::testing
