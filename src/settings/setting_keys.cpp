/*
 * Builds the table of setting keys and finds keys in it by name. The table is filled in one fixed
 * order, and a key's place in it serves as an index elsewhere, so the order of the pushes matters.
 * On the first lookup by name a hash map is built over the finished table; it holds views and
 * pointers into the table's entries, so the table must not change or move afterwards. The helpers
 * for misspelt names work only on the lists they are handed.
 */
#include "settings/setting_keys.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "colors/color_editors.h"
#include "dialogue/question_keys.h"

namespace kormix {

namespace {

// Decoding searches forward from the last key it found, so this order should match the order in
// which settings are decoded. A key out of place is still found by name, but only after a scan to
// the table's end.
std::vector<SettingKey> make_keys() {
    // Each key keeps only the pointer, so a text used here must last as long as the table, as a
    // literal does.
    const char* const color =
        "a colour 0 to 15 (0 to 3 in the 4-colour mode); as its question takes it: -9 to 99, "
        "a warning outside";
    std::vector<SettingKey> keys = {
        {"signature", ValueForm::hexadecimal, "4032 (current kind) or 6160 (older kind)",
         KeyLayout::fact, nullptr},
        {"kind", ValueForm::text, "current or older", KeyLayout::fact, nullptr},
        {question_key::vector, ValueForm::hexadecimal, "00 to FF: one or two hexadecimal digits",
         KeyLayout::number, nullptr},
        {question_key::resolution, ValueForm::text,
         "a 16-colour mode: menu row 1 to 7, or WIDTHxHEIGHT[xCOLORS]", KeyLayout::menu, nullptr},
        {question_key::autoshade, ValueForm::text,
         "a 256-colour mode: menu row 1 to 5, or WIDTHxHEIGHT", KeyLayout::menu, nullptr},
        {question_key::color_model, ValueForm::text, "9 or 10 (Release 9 or 10; 16 colours only)",
         KeyLayout::release, nullptr},
        {question_key::prompt_lines, ValueForm::decimal,
         "a count 0 to 99; as its question takes it: -9 to 99 (-5 kept as 251), a warning "
         "outside",
         KeyLayout::number, nullptr},
    };
    keys.reserve(keys.size() + std::size(screen_color_prompts) + 16 + 256);
    for (const ScreenColorPrompt& prompt : screen_color_prompts) {
        keys.push_back({std::string(prompt.key), ValueForm::decimal, color, KeyLayout::member,
                        question_key::screen_section});
    }
    // All sixteen get a key whatever the mode; decoding a 4-colour driver fills only the first
    // four.
    for (int i = 0; i < 16; ++i) {
        keys.push_back({std::string(NumberedName(question_key::palette_section, i)),
                        ValueForm::hexadecimal,
                        "00 to FF: one or two hexadecimal digits, or -F to -1 for F1 to FF "
                        "(palette.0 to palette.3 only, in the 4-colour mode)",
                        KeyLayout::element, question_key::palette_section});
    }
    keys.push_back({question_key::drawing_background, ValueForm::decimal, color, KeyLayout::member,
                    question_key::drawing_section});
    // Starts at 1 because entry 0 of the drawing colours is the background, keyed just above.
    for (int n = 1; n < 256; ++n) {
        keys.push_back({std::string(NumberedName(question_key::drawing_section, n)),
                        ValueForm::decimal, color, KeyLayout::member,
                        question_key::drawing_section});
    }
    return keys;
}

}  // namespace

// Each call allocates another table that is never freed. Places are computed against the one
// setting_keys() holds, so a key from a separate call has no valid place.
const std::vector<SettingKey>& detail::make_setting_keys() {
    return *new std::vector<SettingKey>(make_keys());
}

// An unknown name also gives false, so false does not show that the key exists.
bool is_read_only_key(const std::string& name) {
    const SettingKey* const key = find_setting_key(name);
    return key != nullptr && key->read_only();
}

namespace {

// Levenshtein distance with the swap of two neighbours counted as one edit.
size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance from the first i letters of a to the first j of b; the extra row and
    // column stand for the empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    std::iota(d[0].begin(), d[0].end(), size_t{0});  // from nothing, a letter added at a time
    // Checked reads of the names: a bound given wrong would throw rather than read past one.
    for (size_t i = 1; i <= a.size(); ++i) {
        d[i][0] = i;  // to nothing, a letter dropped at a time
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // "plaette" is thus one edit from "palette", where two changed letters would count as
            // two.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1)) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d.back().back();
}

}  // namespace

std::vector<std::string> nearest_names(const std::string& word,
                                       const std::vector<std::string>& names, size_t most) {
    // One slip in a short word, a few more in a long one.
    const size_t allowed = std::max<size_t>(1, word.size() / 4);
    size_t best = allowed;  // the farthest a near name may be, until a nearer one is found
    std::vector<std::string> nearest;
    for (const std::string& name : names) {
        const size_t distance = edit_distance(word, name);
        if (distance > allowed) {
            continue;
        }
        // A nearer name discards those kept so far, even when the list is full: distances 2, 1, 1
        // leave the last two.
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best && nearest.size() < most) {
            nearest.push_back(name);
        }
    }
    return nearest;
}

std::string one_of(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The first name is tested for before the last, so a single name gets no " or ".
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

const SettingKey* find_setting_key(const std::string& name) {
    // Looked up at every question of a run by name, so hashed rather than searched.
    static const std::unordered_map<std::string_view, const SettingKey*>& by_name = *[] {
        auto* keys = new std::unordered_map<std::string_view, const SettingKey*>();
        keys->reserve(setting_keys().size());
        for (const SettingKey& key : setting_keys()) {
            // The map's key views the name inside the table, so the loop must take each entry by
            // reference; a copy would leave the view dangling.
            keys->emplace(key.name, &key);
        }
        return keys;
    }();
    const auto found = by_name.find(name);
    return found != by_name.end() ? found->second : nullptr;
}

const SettingKey* KeyCursor::find(const std::string& name) {
    const std::vector<SettingKey>& keys = setting_keys();
    // After "vector" at place 2, "resolution" at place 3 is matched by one comparison. The size
    // test comes first because next_ equals the size once the last key has been found.
    const SettingKey* const key =
        next_ < keys.size() && keys.at(next_).name == name ? &keys[next_] : find_setting_key(name);
    // An unknown name leaves the place alone, so the following name can still match in order.
    if (key != nullptr) {
        next_ = place_of(*key) + 1;
    }
    return key;
}

}  // namespace kormix
