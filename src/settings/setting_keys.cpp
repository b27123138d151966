#include "settings/setting_keys.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "colors/screen_colors.h"
#include "dialogue/question_keys.h"
#include "settings/setting_kinds.h"

namespace kormix {

namespace {

using namespace setting_kind;

constexpr const char* color_values =
    "a colour 0 to 15 (0 to 3 in the 4-colour mode); as its question takes it: -9 to 99, "
    "a warning outside";

// The kinds of row, by their index in setting_kinds.
enum Kind : uint8_t {
    signature_kind,
    kind_kind,
    vector_kind,
    resolution_kind,
    autoshade_kind,
    color_model_kind,
    prompt_lines_kind,
    screen_color_kind,
    palette_kind,
    drawing_color_kind,
    kind_count,
};

}  // namespace

constexpr SettingKind setting_kinds[kind_count] = {
    {ValueForm::hexadecimal, KeyLayout::fact, nullptr, BoardRange::any, read_signature,
     take_nothing, "4032 (current kind) or 6160 (older kind)", "(signature %s)", 2},
    {ValueForm::text, KeyLayout::fact, nullptr, BoardRange::any, read_kind, take_nothing,
     "current or older", "%s kind", 1},
    {ValueForm::hexadecimal, KeyLayout::number, nullptr, BoardRange::any, read_vector, take_vector,
     "00 to FF: one or two hexadecimal digits"},
    {ValueForm::text, KeyLayout::menu, nullptr, BoardRange::any, read_resolution, take_resolution,
     "a 16-colour mode: menu row 1 to 7, or WIDTHxHEIGHT[xCOLORS]"},
    {ValueForm::text, KeyLayout::menu, nullptr, BoardRange::any, read_autoshade, take_autoshade,
     "a 256-colour mode: menu row 1 to 5, or WIDTHxHEIGHT"},
    {ValueForm::text, KeyLayout::release, nullptr, BoardRange::any, read_color_model, take_release,
     "9 or 10 (Release 9 or 10; 16 colours only)"},
    {ValueForm::decimal, KeyLayout::number, nullptr, BoardRange::count, read_prompt_lines,
     take_count,
     "a count 0 to 99; as its question takes it: -9 to 99 (-5 kept as 251), a warning outside"},
    {ValueForm::decimal, KeyLayout::member, question_key::screen_section, BoardRange::color,
     read_screen_color, take_color, color_values},
    {ValueForm::hexadecimal, KeyLayout::element, question_key::palette_section, BoardRange::any,
     read_palette, take_palette,
     "00 to FF: one or two hexadecimal digits, or -F to -1 for F1 to FF (palette.0 to palette.3 "
     "only, in the 4-colour mode)"},
    {ValueForm::decimal, KeyLayout::member, question_key::drawing_section, BoardRange::color,
     read_drawing_color, take_color, color_values},
};

namespace {

// The table made as it is read: each row with its name, its kind and which one of its kind.
class TableMaker {
public:
    constexpr void add(std::string_view name, Kind kind, int number = 0) {
        SettingKey& key = table_.keys[table_.count++];
        key.name_at = static_cast<uint16_t>(used_);
        key.name_length = static_cast<uint8_t>(name.size());
        key.kind_index = kind;
        key.number = static_cast<int16_t>(number);
        for (const char c : name) {
            table_.names[used_++] = c;
        }
    }
    // SECTION.N, for N from `first`.
    constexpr void add_numbered(std::string_view section, int first, int last, Kind kind) {
        for (int n = first; n <= last; ++n) {
            char name[24]{};
            size_t length = 0;
            for (const char c : section) {
                name[length++] = c;
            }
            name[length++] = '.';
            char digits[4]{};
            size_t used = 0;
            for (int rest = n; rest > 0 || used == 0; rest /= 10) {
                digits[used++] = static_cast<char>('0' + rest % 10);
            }
            while (used > 0) {
                name[length++] = digits[--used];
            }
            add(std::string_view(name, length), kind, n);
        }
    }
    constexpr const KeyTable& table() const { return table_; }

private:
    KeyTable table_{};
    size_t used_ = 0;
};

constexpr KeyTable make_key_table() {
    TableMaker table;
    table.add("signature", signature_kind);
    table.add("kind", kind_kind);
    table.add(question_key::vector, vector_kind);
    table.add(question_key::resolution, resolution_kind);
    table.add(question_key::autoshade, autoshade_kind);
    table.add(question_key::color_model, color_model_kind);
    table.add(question_key::prompt_lines, prompt_lines_kind);
    for (size_t i = 0; i < screen_color_prompts.size(); ++i) {
        table.add(screen_color_prompts[i].key, screen_color_kind, static_cast<int>(i));
    }
    table.add_numbered(question_key::palette_section, 0, 15, palette_kind);
    table.add(question_key::drawing_background, drawing_color_kind, 0);
    table.add_numbered(question_key::drawing_section, 1, 255, drawing_color_kind);
    return table.table();
}

// Texts compared by their characters, one at a time: where two texts are, no compiler need say
// at compile time, and the few steps a compiler allows a constant's making go furthest so.
constexpr bool same_text(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The promises of the table that its views and look-ups rely on: every row named and of a kind
// that says what it holds (and, for a fact, its words), each section's rows one after another, and
// a section's names made of the section, a dot and what follows it.
constexpr bool holds_its_promises(const KeyTable& table) {
    for (const SettingKind& kind : setting_kinds) {
        // (Whether a kind has its functions is no constant expression in every build; a kind
        // without them fails at its first use in every test that decodes a driver.)
        if (kind.values == nullptr ||
            (kind.layout == KeyLayout::fact) != (kind.heading != nullptr)) {
            return false;
        }
    }
    const char* sections_ended[kind_count]{};  // the sections whose rows are behind
    size_t ended = 0;
    const char* current = nullptr;  // the section of the row before
    for (size_t i = 0; i < table.count; ++i) {
        const SettingKey& key = table.keys[i];
        if (key.name_length == 0 || key.kind_index >= kind_count) {
            return false;
        }
        const char* const name = table.names + key.name_at;
        const char* const section = setting_kinds[key.kind_index].section;
        if (!same_text(section, current)) {
            for (size_t k = 0; k < ended; ++k) {
                if (same_text(sections_ended[k], section)) {
                    return false;  // the section comes back after another
                }
            }
            if (current != nullptr) {
                sections_ended[ended++] = current;
            }
            current = section;
        }
        if (section == nullptr) {
            continue;
        }
        size_t length = 0;
        for (; section[length] != '\0'; ++length) {
            if (length >= key.name_length || name[length] != section[length]) {
                return false;
            }
        }
        if (key.name_length <= length + 1 || name[length] != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

constexpr KeyTable key_table = make_key_table();
static_assert(holds_its_promises(key_table));

namespace {

constexpr std::string_view name_of(size_t place) {
    const SettingKey& key = key_table.keys[place];
    return {key_table.names + key.name_at, key.name_length};
}

// The places of the rows in the order of their names, for a binary search; made when the program
// is compiled, like the table. The first key_table.count are the rows'.
using NameOrder = std::array<uint16_t, setting_key_capacity>;

// Whether name a comes before name b, a character at a time: the few steps a compiler allows a
// constant's making go further so than through the library's comparison.
constexpr bool name_before(size_t a, size_t b) {
    const SettingKey& one = key_table.keys[a];
    const SettingKey& other = key_table.keys[b];
    const char* const x = key_table.names + one.name_at;
    const char* const y = key_table.names + other.name_at;
    for (size_t i = 0; i < one.name_length && i < other.name_length; ++i) {
        if (x[i] != y[i]) {
            return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
        }
    }
    return one.name_length < other.name_length;
}

constexpr NameOrder make_name_order() {
    // A merge sort from runs of one, in a second array and back: std::sort is not constexpr
    // before C++20, and an insertion sort of 300 names takes more steps than some compilers allow.
    NameOrder order{};
    NameOrder merged{};
    const size_t count = key_table.count;
    for (size_t i = 0; i < count; ++i) {
        order[i] = static_cast<uint16_t>(i);
    }
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t from = 0; from < count; from += 2 * width) {
            const size_t middle = from + width < count ? from + width : count;
            const size_t end = from + 2 * width < count ? from + 2 * width : count;
            size_t left = from;
            size_t right = middle;
            for (size_t at = from; at < end; ++at) {
                const bool take_left =
                    left < middle && (right == end || !name_before(order[right], order[left]));
                merged[at] = take_left ? order[left++] : order[right++];
            }
        }
        for (size_t i = 0; i < count; ++i) {
            order[i] = merged[i];
        }
    }
    return order;
}

constexpr NameOrder name_order = make_name_order();

constexpr bool names_are_unique() {
    for (size_t i = 1; i < key_table.count; ++i) {
        if (!name_before(name_order[i - 1], name_order[i])) {
            return false;  // two alike, or out of order
        }
    }
    return true;
}
static_assert(names_are_unique());

}  // namespace

const SettingKey* find_setting_key(std::string_view name) {
    // Looked up at every question of a run by name: a search of the names in order.
    const auto end = name_order.begin() + key_table.count;
    const auto found = std::lower_bound(
        name_order.begin(), end, name,
        [](uint16_t place, std::string_view wanted) { return name_of(place) < wanted; });
    return found != end && name_of(*found) == name ? &key_table.keys[*found] : nullptr;
}

bool is_read_only_key(std::string_view name) {
    const SettingKey* const key = find_setting_key(name);
    return key != nullptr && key->read_only();
}

const SettingKey* KeyCursor::find(std::string_view name) {
    const SettingKeys& keys = setting_keys();
    const SettingKey* const key =
        next_ < keys.size() && keys[next_].name() == name ? &keys[next_] : find_setting_key(name);
    if (key != nullptr) {
        next_ = place_of(*key) + 1;
    }
    return key;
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

}  // namespace kormix
