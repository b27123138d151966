#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace kormix {

// `text` as a JSON string, quotes included, appended to `out`. The one place that escapes text
// for the JSON this program writes: a quotation mark, a backslash and the control characters
// escaped (\b \t \n \f \r as such, the others as \u00XX), every other byte of valid UTF-8 as it
// is; a byte that is no part of valid UTF-8 stands as U+FFFD, one for each sequence broken off.
void append_json_string(std::string& out, std::string_view text);

// JSON written as it goes, laid out two blanks an indent, a member or element a line, an empty
// object or array as {} or []. The caller opens and closes in order, and names each member of
// an object before its value. The text is held in a buffer of its own, written by pointer (a JSON
// of 300 settings is a few thousand small pieces), and handed to the sink a buffer at a time.
class JsonText {
public:
    explicit JsonText(TextSink& out) : out_(out) {}
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    void open_object() { open('{'); }
    void close_object() { close('}'); }
    void open_array() { open('['); }
    void close_array() { close(']'); }
    // The member's name, before its value.
    void member(std::string_view name);
    // Before each element of an array.
    void element() { next(); }
    void number(long value);
    void text(std::string_view value);
    void null() { put("null", 4); }
    // A line break after the text, and what is held handed to the sink.
    void finish();

private:
    void open(char bracket);
    void close(char bracket);
    // The comma after the member or element before, and the new line.
    void next();
    void put(const char* bytes, size_t count);
    void put(char c) { put(&c, 1); }
    void blanks(size_t count);
    void flush();

    TextSink& out_;
    char held_[4096];
    size_t used_ = 0;
    size_t depth_ = 0;
    bool empty_ = true;  // nothing yet in the object or array open now
};

}  // namespace kormix
