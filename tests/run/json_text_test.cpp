#include "run/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "console/sinks.h"

namespace kormix {
namespace {

std::string as_json(const std::string& text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonString, EscapesWhatJsonMustAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", R"("")"},
        {"TARNWICK.COM", R"("TARNWICK.COM")"},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
        {"\x7F~ ", "\"\x7F~ \""},  // DEL is no control character in JSON
        {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},  // valid UTF-8 as it is
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},                       // a byte that begins nothing
        {"\xC3", "\"\xEF\xBF\xBD\""},  // cut short at the end
        {"\xE2\x82"
         "A",
         "\"\xEF\xBF\xBD"
         "A\""},                                       // cut short: one mark, and the A kept
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an overlong form, byte by byte
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(as_json(c.text), c.json) << c.json;
    }
}

// The JSON library's own writer is the reference: for valid UTF-8 exactly what it writes, and
// for any other bytes what it writes when told to replace what it cannot take.
TEST(JsonString, WritesWhatTheJsonLibraryWritesForAnyBytes) {
    const std::string bytes_to_try =
        std::string("\0\x01\x08\x09\x0A\x0C\x0D\x1F \"\\/aZ~\x7F", 16) +
        "\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF";
    std::mt19937 draw(20240104);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const size_t length = draw() % 10;
        for (size_t i = 0; i < length; ++i) {
            text += bytes_to_try[draw() % bytes_to_try.size()];
        }
        std::string expected;
        try {
            expected = nlohmann::json(text).dump();
        } catch (const nlohmann::json::type_error&) {
            expected =
                nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        ASSERT_EQ(as_json(text), expected) << ::testing::PrintToString(text);
    }
}

// Laid out as the JSON library lays out a document at an indent of two, however long.
TEST(JsonText, LaysOutAsTheJsonLibraryDoes) {
    StringSink out;
    JsonText json(out);
    json.open_object();
    json.member("empty object");
    json.open_object();
    json.close_object();
    json.member("empty list");
    json.open_array();
    json.close_array();
    json.member("list");
    json.open_array();
    for (const long n : {0L, -3L, 255L}) {
        json.element();
        json.number(n);
    }
    json.element();
    json.null();
    json.element();
    json.open_object();
    json.member("deep");
    json.text("x\ny");
    json.close_object();
    json.close_array();
    // Past the writer's own buffer, piece by piece and in one piece.
    json.member("many");
    json.open_array();
    for (long n = 0; n < 2000; ++n) {
        json.element();
        json.number(n * 7919);
    }
    json.close_array();
    json.member("long");
    json.text(std::string(9000, 'x') + "\n");
    json.member("last");
    json.number(-2147483648L);
    json.close_object();
    json.finish();
    const std::string& text = out.text();
    EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2) + "\n") << text;
}

}  // namespace
}  // namespace kormix
