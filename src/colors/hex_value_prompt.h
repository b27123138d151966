#pragma once

#include <cstddef>

#include "dialogue/installer.h"

namespace kormix {

// Asks one byte in hexadecimal: the byte at `target`, shown after `label` (printed as it is) in
// the attribute in force, kept on an empty answer, otherwise replaced by the low byte typed.
// `key` names the question.
void ask_hex_value(Installer& run, const char* key, const char* label, size_t target);

}  // namespace kormix
