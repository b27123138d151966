#include "run/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

namespace kormix {

namespace {

// How many bytes of valid UTF-8 begin at `at`: 1 to 4, or 0 where the bytes there are no
// character (a byte that cannot begin one, a sequence cut short, an overlong form, a surrogate,
// a code point above U+10FFFF). `broken` is then the length of the part to replace: the bytes up
// to the first that cannot follow, which begins the next part.
size_t utf8_length(std::string_view text, size_t at, size_t& broken) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    broken = 1;
    if (lead < 0x80) {
        return 1;
    }
    size_t length{};
    uint8_t low = 0x80;  // the range of the byte after the lead; of later ones, always 80 to BF
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size() || byte(at + i) < low || byte(at + i) > high) {
            broken = i;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

}  // namespace

namespace {

// Whether `text` is written as it stands: printable ASCII, with no quotation mark or backslash.
bool is_plain(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

void put_plain(char* at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        at[i] = text[i];
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    if (is_plain(text)) {
        out.append(text);  // every name and note, and most drivers' names: one copy
        out += '"';
        return;
    }
    for (size_t at = 0; at < text.size();) {
        size_t broken{};
        const size_t length = utf8_length(text, at, broken);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += broken;
            continue;
        }
        const char c = text[at];
        if (length > 1) {
            out.append(text.data() + at, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<uint8_t>(c) >= 0x20) {
            out += c;
        } else if (c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
            out += '\\';
            out += c == '\b' ? 'b' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\f' ? 'f' : 'r';
        } else {
            const char* const digits = "0123456789abcdef";
            out += "\\u00";
            out += digits[static_cast<uint8_t>(c) >> 4];
            out += digits[c & 0xF];
        }
        at += length;
    }
    out += '"';
}

char* JsonText::room(size_t count) {
    if (text_.size() - used_ < count) {
        text_.resize(std::max(2 * text_.size(), used_ + count + 4096));
    }
    char* const at = &text_[used_];
    used_ += count;
    return at;
}

void JsonText::put(const char* bytes, size_t count) {
    char* const at = room(count);
    for (size_t i = 0; i < count; ++i) {
        at[i] = bytes[i];  // a few bytes each time: no call
    }
}

void JsonText::open(char bracket) {
    *room(1) = bracket;
    ++depth_;
    empty_ = true;
}

void JsonText::close(char bracket) {
    --depth_;
    if (!empty_) {
        char* const at = room(1 + 2 * depth_);
        at[0] = '\n';
        std::fill(at + 1, at + 1 + 2 * depth_, ' ');
    }
    *room(1) = bracket;
    empty_ = false;  // the one closed is a value of the one around it
}

void JsonText::next() {
    const size_t comma = empty_ ? 0 : 1;
    char* const at = room(comma + 1 + 2 * depth_);
    at[0] = ',';
    at[comma] = '\n';
    std::fill(at + comma + 1, at + comma + 1 + 2 * depth_, ' ');
    empty_ = false;
}

void JsonText::member(std::string_view name) {
    next();
    text(name);
    put(": ", 2);
}

void JsonText::text(std::string_view value) {
    if (is_plain(value)) {
        char* const at = room(value.size() + 2);
        at[0] = '"';
        put_plain(at + 1, value);
        at[value.size() + 1] = '"';
        return;
    }
    std::string quoted;
    append_json_string(quoted, value);
    put(quoted.data(), quoted.size());
}

void JsonText::number(long value) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(digits, static_cast<size_t>(end - digits));
}

std::string JsonText::take() {
    *room(1) = '\n';
    text_.resize(used_);
    used_ = 0;
    return std::move(text_);
}

}  // namespace kormix
