#include "settings/setting_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kormix {
namespace {

using Names = std::vector<std::string>;

Names key_names() {
    Names names;
    for (const SettingKey& key : setting_keys()) {
        names.emplace_back(key.name());
    }
    return names;
}

// One slip anywhere in a key, the first letters included, finds the key; two slips in a short
// key are no slip of the fingers.
// The listings pad each key to the values' column, so a key and its colon must leave a blank there.
TEST(SettingKeys, EveryKeyAndItsColonLeaveABlankBeforeTheValues) {
    size_t widest = 0;
    for (const SettingKey& key : setting_keys()) {
        widest = std::max(widest, key.name().size());
    }
    EXPECT_EQ(widest + 2, value_column);  // the widest's colon and blank end where values begin
}

TEST(NearestNames, OneSlipInAKeyAnywhereFindsIt) {
    const Names keys = key_names();
    const struct {
        const char* word;
        Names nearest;
    } cases[] = {
        {"evctor", {"vector"}},   // neighbours swapped at the start
        {"vectro", {"vector"}},   // at the end
        {"vecotr", {"vector"}},   // in the middle
        {"wector", {"vector"}},   // a letter changed
        {"xvector", {"vector"}},  // one added in front
        {"vectors", {"vector"}},  // one added at the end
        {"ector", {"vector"}},    // the first dropped
        {"ikdn", {}},             // two swaps in a short word
        {"evctro", {}},           // two swaps in a longer one
        {"kind", {"kind"}},       // the name itself, and no neighbour of it
        {"rpompt-lines", {"prompt-lines"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_names(c.word, keys), c.nearest) << c.word;
    }
}

// Only the names at the smallest distance are offered, in the order given and at most `most` of
// them; a longer word is allowed more slips (a quarter of its letters), a short one still one.
TEST(NearestNames, OffersTheClosestInTheirOrderUpToTheMostAsked) {
    const Names near_abcd = {"badc", "bacd", "abdc", "abc", "xabcd", "abcde", "axcd", "ab", "d"};
    const struct {
        const char* word;
        Names names;
        size_t most;
        Names nearest;
    } cases[] = {
        // Each one slip away but "badc" (two swaps), "ab" (two dropped) and "d" (three).
        {"abcd", near_abcd, 10, {"bacd", "abdc", "abc", "xabcd", "abcde", "axcd"}},
        {"abcd", near_abcd, 3, {"bacd", "abdc", "abc"}},
        {"abcd", near_abcd, 1, {"bacd"}},
        // A closer name found later replaces those found before it.
        {"abcd", {"axcd", "abcd", "abdc"}, 3, {"abcd"}},
        {"ab", {"b", "ba", "abc", "xy"}, 3, {"b", "ba", "abc"}},
        // Eight letters allow two slips, eleven still two, twelve three.
        {"abcdefgh", {"abcdefXY", "abcdeXYZ"}, 3, {"abcdefXY"}},
        {"abcdefghijk", {"abcdefghXYZ"}, 3, {}},
        {"abcdefghijk", {"abcdefghiXY"}, 3, {"abcdefghiXY"}},
        {"abcdefghijkl", {"abcdefghiXYZ", "abcdefghXYZW"}, 3, {"abcdefghiXYZ"}},
        {"abcd", {"wxyz", "abxy"}, 3, {}},
        {"a", {"xyza", "b"}, 3, {"b"}},  // three added in front
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_names(c.word, c.names, c.most), c.nearest)
            << c.word << " at most " << c.most;
    }
}

// The cursor finds what a look-up by name finds whatever the order of the names: the table's
// own, with keys left out, backwards, a key twice, and names that are no key between them.
TEST(KeyCursor, FindsWhatTheLookUpFindsInAnyOrder) {
    Names in_order = key_names();
    Names backwards(in_order.rbegin(), in_order.rend());
    Names with_gaps;
    for (size_t i = 0; i < in_order.size(); i += 3) {
        with_gaps.push_back(in_order[i]);
        with_gaps.push_back(i % 2 == 0 ? "screen" : in_order[i]);
    }
    const Names mixed = {"drawing.5", "vector",      "nonsense",   "",
                         "drawing.5", "drawing.6",   "Drawing.7",  "drawing.7",
                         "signature", "drawing.255", "drawing.256"};
    for (const Names& names : {in_order, backwards, with_gaps, mixed}) {
        KeyCursor cursor;
        for (const std::string& name : names) {
            EXPECT_EQ(cursor.find(name), find_setting_key(name)) << name;
        }
    }
}

}  // namespace
}  // namespace kormix
