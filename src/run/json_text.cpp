#include "run/json_text.h"

#include <charconv>
#include <cstdint>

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

void JsonText::flush() {
    out_.write(held_, used_);
    used_ = 0;
}

void JsonText::put(const char* bytes, size_t count) {
    if (sizeof held_ - used_ < count) {
        flush();
        if (count > sizeof held_) {
            out_.write(bytes, count);  // a long name, whole
            return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        held_[used_ + i] = bytes[i];  // a few bytes each time: no call
    }
    used_ += count;
}

void JsonText::blanks(size_t count) {
    static constexpr char some[] = "                                ";
    for (; count > sizeof some - 1; count -= sizeof some - 1) {
        put(some, sizeof some - 1);
    }
    put(some, count);
}

void JsonText::open(char bracket) {
    put(bracket);
    ++depth_;
    empty_ = true;
}

void JsonText::close(char bracket) {
    --depth_;
    if (!empty_) {
        put('\n');
        blanks(2 * depth_);
    }
    put(bracket);
    empty_ = false;  // the one closed is a value of the one around it
}

void JsonText::next() {
    if (!empty_) {
        put(',');
    }
    put('\n');
    blanks(2 * depth_);
    empty_ = false;
}

void JsonText::member(std::string_view name) {
    next();
    text(name);
    put(": ", 2);
}

void JsonText::text(std::string_view value) {
    if (is_plain(value)) {
        put('"');
        put(value.data(), value.size());
        put('"');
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

void JsonText::finish() {
    put('\n');
    flush();
}

}  // namespace kormix
