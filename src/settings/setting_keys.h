#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kormix {

// How a setting's value is written: as text, or as a number shown in decimal or in hexadecimal
// (as the dialogue shows it).
enum class ValueForm { text, decimal, hexadecimal };

// Where a setting stands among the others, for the views that lay them out as a whole (the
// JSON of --show): a fact of the driver, a value of its own, or one of a section's values.
enum class KeyLayout {
    fact,     // shown, never asked and never set: the signature, the kind
    number,   // a number of its own ("vector": 122)
    menu,     // a menu's row and the mode's size ("resolution": {"row": 1, "width": 640, ...})
    release,  // the colour model as its release, 9 or 10
    element,  // the next element of its section's list (the palette)
    member,   // a member of its section, named by what follows the dot ("screen.border")
};

// One named setting of a driver. The names are stable: scripts and the command line use them.
struct SettingKey {
    std::string name;
    ValueForm form;
    const char* values;  // what the setting can hold, for the usage text and the manual
    KeyLayout layout;
    // The section a setting of a colour section belongs to ("screen", "palette", "drawing"), the
    // part of its name before the dot; null for a setting of its own.
    const char* section;

    bool read_only() const { return layout == KeyLayout::fact; }
};

// Every setting a driver can have, in the order the dialogue reaches them: signature, kind,
// vector, resolution, autoshade, color-model, prompt-lines, screen.NAME (the screen colour
// questions in their order), palette.0 to palette.15, drawing.background, drawing.1 to
// drawing.255. A driver has a subset, in this order.
const std::vector<SettingKey>& setting_keys();

namespace detail {
// The table, made anew; setting_keys() makes it once.
const std::vector<SettingKey>& make_setting_keys();
}  // namespace detail

// Inline, since every decoding and every table indexed by key asks for it at each setting: once
// made, it costs a test of the guard rather than a call.
inline const std::vector<SettingKey>& setting_keys() {
    // Made on first use and kept to the end: taking the table apart at exit would cost as much
    // as making it.
    static const std::vector<SettingKey>& keys = detail::make_setting_keys();
    return keys;
}

// Where a listing of keys puts their values: past the widest key and a colon, so they line up.
constexpr size_t value_column = 28;

// Null when no setting has that name.
const SettingKey* find_setting_key(const std::string& name);

// Finds keys by name where the names mostly come in the table's order, as in a settings file that
// --show wrote and at the questions of a run: each search tries the key after the last one found
// before it looks the name up. Finds what find_setting_key finds, in any order.
class KeyCursor {
public:
    const SettingKey* find(const std::string& name);

private:
    size_t next_{};  // the place after the last key found
};

// A setting's place in setting_keys(), for tables indexed by key.
inline size_t place_of(const SettingKey& key) {
    return static_cast<size_t>(&key - setting_keys().data());
}

// A section's name and a number ("drawing.17"), made in place: the table and every decoding name
// 271 of them.
class NumberedName {
public:
    NumberedName(const char* section, int number) {
        const size_t length = std::strlen(section);
        std::memcpy(text_, section, length);
        text_[length] = '.';
        length_ = static_cast<size_t>(
            std::to_chars(text_ + length + 1, text_ + sizeof text_, number).ptr - text_);
    }
    operator std::string_view() const { return {text_, length_}; }

private:
    char text_[32];
    size_t length_;
};

// Whether the key is a fact of the driver (see KeyLayout::fact): shown, never asked, so never set.
bool is_read_only_key(const std::string& name);

// The names closest to `word` by edit distance (a letter added, dropped, changed, or two swapped),
// for a "did you mean" after a misspelling: those at the smallest distance, at most `most` of
// them in the order given, and none when even the closest is too far to be a slip of the fingers.
std::vector<std::string> nearest_names(const std::string& word,
                                       const std::vector<std::string>& names, size_t most = 3);
// Names as a "did you mean" lists them: "a", "a or b", "a, b or c".
std::string one_of(const std::vector<std::string>& names);

}  // namespace kormix
