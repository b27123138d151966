#include "image/name_lookup.h"

#include <gtest/gtest.h>

namespace kormix {
namespace {

// Only the 26 ASCII letters fold: the ends of the alphabet do, their neighbours ('@' and '[' next
// to 'A' and 'Z', '`' and '{' next to 'a' and 'z') and bytes above 127 do not.
TEST(EqualIgnoringAsciiCase, FoldsExactlyTheLetters) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"TARNWICK.COM", "tarnwick.com", true},
        {"AZ", "az", true},
        {"Zz", "zZ", true},
        {"@", "`", false},
        {"[", "{", false},
        {"\xC9", "\xE9", false},
        {"AZ", "AZ.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(LookUpName, AFolderEntryWithZIsFoundFromLowerCase) {
    const auto entries = [](const std::string&) {
        return std::vector<std::string>{"README", "ZAZ.COM"};
    };
    const auto accepts = [](const std::string& path) { return path == "ZAZ.COM"; };
    EXPECT_EQ(look_up_name("zaz.com", entries, accepts), std::optional<std::string>("ZAZ.COM"));
}

}  // namespace
}  // namespace kormix
