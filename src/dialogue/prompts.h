#pragma once

#include <cstdint>

#include "dialogue/installer.h"
#include "dialogue/question_keys.h"

namespace kormix {

// The three character sets; each ends at its asterisk, which is never a member.
constexpr const char* lower_case_letters = "abcdefghijklmnopqrstuvwxyz*";
constexpr const char* hexadecimal_digits = "0123456789abcdefABCDEF*";
constexpr const char* upper_case_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ*";

bool in_char_set(char c, const char* set);

// Reads a number the way the two-character numeric answers always have been read: leading white
// space (blank, tab, vertical tab, form feed, carriage return) skipped, then an optional sign and
// digits of `base` (10 or 16, either letter case), at most two characters with the sign. False
// when no digit is taken; what follows the number is ignored.
bool read_short_number(const char* text, int base, int& value);

// "Enter selection [ 0]:", one line answering the menu `key`: 0 when empty, `fallback` when it
// holds no number.
int16_t ask_selection(Installer& run, const char* key, int16_t fallback);

// One line answering the question `key`: yes exactly when it begins with y or Y.
bool ask_yes_no(Installer& run, const char* key);

// One or two hexadecimal digits at the start of `answer`, upper-casing letters among its first
// two characters in place. False when the first character is no hexadecimal digit.
bool parse_hex_pair(char* answer, uint8_t& value);

}  // namespace kormix
