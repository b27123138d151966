// The reading of settings files in the program's own process, which starts no program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run/carried_settings.h"
#include "run/settings_file.h"

namespace kormix {
namespace {

// ASCII `text` as UTF-16, little-endian, with its byte-order mark.
std::string utf16(const std::string& text) {
    // The mark is the bytes FF FE, low byte first, matching the order the loop writes.
    std::string wide = "\xFF\xFE";
    for (const char c : text) {
        // Braces make a two-character string, so 'a' becomes 61 00; parentheses would take c as a
        // repeat count. The zero high byte is right for ASCII only.
        wide += std::string{c, '\0'};
    }
    return wide;
}

TEST(SettingsFile, HostileFilesGetAPrintableMessageNamingTheFile) {
    // The first case gives its length because a plain literal would end at the embedded zero byte.
    const std::string cases[] = {
        std::string("vector=7A\n\x01\xfe\0\x9b[31m garbage\n", 24),
        std::string(5000, 'x'),
        "{\"format\": 1, \"screen\": {\"border\": 1e400}}",
        "{\"format\": 1, \"screen\": {\"border\": 18446744073709551615}}",
        "{\"format\": 1, \"palette\": {\"1\": 2}}",
        "{\"format\": 1, \"resolution\": {\"row\": 99999999999999999999}}",
        "{\"format\": 1, \"drawing\": [1, 2]}",
        "{\"format\": 1, \"vector\": 1.5}",
        "{\"format\": 1, \"prompt-lines\": \"\\u0000\"}",
        "{\"format\": 1, \"screen\": {\"\\u001b[2J\": 1}}",
        "\x1b[2J=1\n",
        "{\"format\": 1, \"screens\": {\"note\": \"\xc3\xa9\x1b[2J\"}}",
        std::string(100000, '[') + std::string(100000, ']'),
        "{" + std::string(100000, '['),
        "{\"format\": 1, \"vector\": " + std::string(80000, '[') + std::string(80000, ']') + "}",
        "{\"format\": 1, \"screen\": " + std::string(80000, '{') + "}",
        utf16("{\"format\": 1, \"vector\": 97}"),
        "\xEF\xBB\xBF\xEF\xBB\xBF{}",
    };
    for (const std::string& text : cases) {
        // Cut to 60 characters, since the longest cases run to 200,000.
        SCOPED_TRACE(text.substr(0, 60));
        std::vector<FileSetting> settings;
        std::map<std::string, std::string> lines;
        CarriedSettings carried;
        std::string problem;
        // Either step may refuse: add_file_settings runs only when the reading succeeded, and both
        // report through the same problem string.
        EXPECT_FALSE(read_settings_file(text, "my.conf", settings, problem) &&
                     add_file_settings(settings, lines, carried, problem));
        EXPECT_EQ(problem.rfind("my.conf", 0), 0u) << problem;
        // A message that quoted a long case whole, such as the 5000 x's, would fail here.
        EXPECT_LT(problem.size(), 200u) << problem;
        for (const char c : problem) {
            // This also rules out line breaks, escapes and bytes from 0x80 up, whether char is
            // signed or not.
            EXPECT_TRUE(c >= ' ' && c <= '~') << problem;
        }
    }
}

}  // namespace
}  // namespace kormix
