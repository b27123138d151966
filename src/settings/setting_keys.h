#pragma once

#include <string>
#include <vector>

namespace kormix {

// How a setting's value is written: as text, or as a number shown in decimal or in hexadecimal
// (as the dialogue shows it).
enum class ValueForm { text, decimal, hexadecimal };

// One named setting of a driver. The names are stable: scripts and the command line use them.
struct SettingKey {
    std::string name;
    ValueForm form;
    const char* values;  // what the setting can hold, for the usage text and the manual
};

// Every setting a driver can have, in the order the dialogue reaches them: signature, kind,
// vector, resolution, autoshade, color-model, prompt-lines, screen.NAME (the screen colour
// questions in their order), palette.0 to palette.15, drawing.background, drawing.1 to
// drawing.255. A driver has a subset, in this order.
const std::vector<SettingKey>& setting_keys();

// Null when no setting has that name.
const SettingKey* find_setting_key(const std::string& name);

// The signature and the kind are facts of the driver: shown, never asked, so never set.
bool is_read_only_key(const std::string& name);

// The names closest to `word` by edit distance (a letter added, dropped, changed, or two swapped),
// for a "did you mean" after a misspelling: those at the smallest distance, at most `most` of
// them in the order given, and none when even the closest is too far to be a slip of the fingers.
std::vector<std::string> nearest_names(const std::string& word,
                                       const std::vector<std::string>& names, size_t most = 3);

}  // namespace kormix
