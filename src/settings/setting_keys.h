#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/driver_image.h"

namespace kormix {

// How a setting's value is written: as text, or as a number shown in decimal or in hexadecimal
// (as the dialogue shows it).
enum class ValueForm { text, decimal, hexadecimal };

// Where a setting stands in the views of --show. A fact is told in the first line of the text and
// in the JSON's "facts"; every other setting has a KEY=VALUE line, and in the JSON:
enum class KeyLayout {
    fact,     // shown, never asked and never set: the signature, the kind
    number,   // a number of its own ("vector": 122)
    menu,     // a menu's row and the mode's size ("resolution": {"row": 1, "width": 640, ...})
    release,  // the colour model as its release, 9 or 10
    element,  // the next element of its section's list (the palette)
    member,   // a member of its section, named by what follows the dot ("screen.border")
};

// The values a board means, for the warning about a value it cannot mean.
enum class BoardRange {
    any,    // every value the question takes means something
    count,  // 0 to 99
    color,  // 0 to 15, or 0 to 3 in the 4-colour mode
};

struct SettingKey;

// One setting's value as the dialogue shows it: a number (the colour index 0 to 3 in the
// 4-colour mode) or a text.
struct Setting {
    const SettingKey* key = nullptr;
    int number{};      // for the numeric forms
    std::string text;  // for ValueForm::text
    // The value as its question takes it (and --set): the answer that leaves exactly this value
    // stored. A value that no answer gives is written as what the driver holds, in brackets
    // ("[7]", "[1024x768x16]"). Empty for what no question asks (the signature, the kind, the
    // colour model of a mode without 16 colours).
    std::string answer;

    std::string_view name() const;
    bool operator==(const Setting& other) const {
        return key == other.key && number == other.number && text == other.text &&
               answer == other.answer;
    }
};

// The line typed at a question for a value given by name (--set KEY=VALUE, a settings file), or
// why the value is refused: one the question would not take whole and as typed.
struct SettingAnswer {
    std::string line;   // what a person would type at the question
    std::string error;  // empty when the value is taken
};

// How a kind of setting is read from the image, taken by name, shown and explained. Each row of
// the key table names its kind; the colour sections' rows share theirs, each row of its own has
// one of its own.
struct SettingKind {
    ValueForm form{};
    KeyLayout layout{};
    // The section a setting of a colour section belongs to ("screen", "palette", "drawing"), the
    // part of its name before the dot; null for a setting of its own.
    const char* section = nullptr;
    BoardRange board{};
    // Reads the setting from a loaded, checked and resolved image; none where this driver lacks
    // it (an older driver has no colour sections, a 4-colour mode four palette entries).
    std::optional<Setting> (*read)(const DriverImage& image, const SettingKey& key) = nullptr;
    // The line that answers the setting's question with `value`, or why it is refused.
    SettingAnswer (*take)(const SettingKey& key, const std::string& value) = nullptr;
    // What the setting can hold, for --list-keys.
    const char* values = nullptr;
    // A fact's words in the first line of --show ("%s kind", the %s its value), and their place
    // among the facts' words there, from 1; none for a setting, which has a line of its own.
    const char* heading = nullptr;
    int heading_place{};
};

// The kinds, by the index a row names.
extern const SettingKind setting_kinds[];

// One row of the key table: a named setting of a driver, which says how everything that is done
// with it by name is done. The names are stable: scripts and the command line use them. A row
// holds no pointer, so that the table is read-only data that a program's start does not touch.
struct SettingKey {
    uint16_t name_at{};  // where its name is in the table's names
    uint8_t name_length{};
    uint8_t kind_index{};
    // Which one of its kind the row is: the screen colour question's place, the palette entry,
    // the drawing colour (0 for the background).
    int16_t number{};

    std::string_view name() const;
    const SettingKind& kind() const { return setting_kinds[kind_index]; }
    ValueForm form() const { return kind().form; }
    KeyLayout layout() const { return kind().layout; }
    const char* section() const { return kind().section; }
    BoardRange board() const { return kind().board; }
    const char* values() const { return kind().values; }
    bool read_only() const { return layout() == KeyLayout::fact; }
    // As SettingKind says.
    std::optional<Setting> read(const DriverImage& image) const {
        return kind().read(image, *this);
    }
    SettingAnswer take(const std::string& value) const { return kind().take(*this, value); }
};

inline std::string_view Setting::name() const {
    return key->name();
}

// Every setting a driver can have. ORDER: the rows are in the order the dialogue reaches their
// questions, which is the order of --show's lines, of --list-keys, of a list of changes and of
// the JSON's members; the rows of a section follow one another, and the screen colours are in
// the order of screen_color_prompts. A driver has a subset, in this order:
//   signature, kind, vector, resolution, autoshade, color-model, prompt-lines, screen.NAME (the
//   screen colour questions in their order), palette.0 to palette.15, drawing.background,
//   drawing.1 to drawing.255.
constexpr size_t setting_key_capacity = 512;

// The rows and the text of their names, made when the program is compiled.
struct KeyTable {
    SettingKey keys[setting_key_capacity];
    size_t count;
    char names[4096];
};
extern const KeyTable key_table;

// The rows of the table, in order.
class SettingKeys {
public:
    constexpr SettingKeys(const SettingKey* first, size_t count) : first_(first), count_(count) {}
    constexpr const SettingKey* begin() const { return first_; }
    constexpr const SettingKey* end() const { return first_ + count_; }
    constexpr const SettingKey* data() const { return first_; }
    constexpr size_t size() const { return count_; }
    constexpr const SettingKey& operator[](size_t place) const { return first_[place]; }

private:
    const SettingKey* first_;
    size_t count_;
};

inline SettingKeys setting_keys() {
    return {key_table.keys, key_table.count};
}

inline std::string_view SettingKey::name() const {
    return {key_table.names + name_at, name_length};
}

// Where a listing of keys puts their values: past the widest key and a colon, so they line up.
constexpr size_t value_column = 28;

// Null when no setting has that name.
const SettingKey* find_setting_key(std::string_view name);

// Finds keys by name where the names mostly come in the table's order, as in a settings file that
// --show wrote and at the questions of a run: each search tries the key after the last one found
// before it looks the name up. Finds what find_setting_key finds, in any order.
class KeyCursor {
public:
    const SettingKey* find(std::string_view name);

private:
    size_t next_{};  // the place after the last key found
};

// A setting's place in setting_keys(), for tables indexed by key.
inline size_t place_of(const SettingKey& key) {
    return static_cast<size_t>(&key - setting_keys().data());
}

// Whether the key is a fact of the driver (see KeyLayout::fact): shown, never asked, so never set.
bool is_read_only_key(std::string_view name);

// The line for the setting `key` given as `value`, as its row takes it.
inline SettingAnswer answer_for_setting(const SettingKey& key, const std::string& value) {
    return key.take(value);
}

// The names closest to `word` by edit distance (a letter added, dropped, changed, or two swapped),
// for a "did you mean" after a misspelling: those at the smallest distance, at most `most` of
// them in the order given, and none when even the closest is too far to be a slip of the fingers.
std::vector<std::string> nearest_names(const std::string& word,
                                       const std::vector<std::string>& names, size_t most = 3);
// Names as a "did you mean" lists them: "a", "a or b", "a, b or c".
std::string one_of(const std::vector<std::string>& names);

}  // namespace kormix
