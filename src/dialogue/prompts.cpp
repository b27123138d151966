/*
 * Reads the operator's answers as menu numbers, yes or no, and hexadecimal pairs. The asking
 * functions take a line from the console, while the parsers work on text they are given and report
 * whether it held a value.
 */
#include "dialogue/prompts.h"

#include <cstring>
#include <optional>

namespace kormix {

namespace {

bool is_skipped_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a character already known to be a hexadecimal digit, after upper-casing.
uint8_t hex_digit_value(char c) {
    // 'A' is 65, giving 10; '7' is 55, giving 7.
    return static_cast<uint8_t>(in_char_set(c, upper_case_letters) ? c - 55 : c - 48);
}

void upper_case_in_place(char& c) {
    if (in_char_set(c, lower_case_letters)) {
        c = static_cast<char>(c - 32);
    }
}

// The value of `c` as a digit of `base` (10 or 16, a letter in either case), if it is one.
std::optional<int> digit_value(char c, int base) {
    static constexpr char digits[] = "0123456789ABCDEF";
    upper_case_in_place(c);
    // Searching only the first base characters keeps 'A' from counting as a decimal digit, and
    // leaves out the array's closing NUL.
    const void* const at = std::memchr(digits, c, static_cast<size_t>(base));
    if (at == nullptr) {
        return std::nullopt;
    }
    return static_cast<int>(static_cast<const char*>(at) - digits);
}

}  // namespace

bool in_char_set(char c, const char* set) {
    for (const char* p = set;; ++p) {
        // Tested before the match, so looking for '*' itself gives false.
        if (*p == '*') {
            return false;
        }
        if (*p == c) {
            return true;
        }
    }
}

bool read_short_number(const char* text, int base, int& value) {
    const char* p = text;
    while (is_skipped_space(*p)) {
        ++p;
    }
    // A sign uses up one of the two places: "123" reads as 12, "-12" as -1.
    int width = 2;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        --width;
    }
    int number = 0;
    int digits = 0;
    for (; digits < width; ++digits, ++p) {
        const std::optional<int> d = digit_value(*p, base);
        if (!d) {
            break;
        }
        number = number * base + *d;
    }
    // Empty text or a lone sign ends here, with value left untouched.
    if (digits == 0) {
        return false;
    }
    value = negative ? -number : number;
    return true;
}

int16_t ask_selection(Installer& run, const char* key, int16_t fallback) {
    TextConsole& console = run.console;
    console.print_message("Enter selection [ 0]:");
    const char* answer = console.read_input_line(key);
    int16_t result = 0;
    // Only a truly empty line means 0; a line of blanks holds no number and gives the fallback.
    if (answer[0] != '\0') {
        int number = 0;
        result = read_short_number(answer, 10, number) ? static_cast<int16_t>(number) : fallback;
    }
    console.print_message("\n");
    return result;
}

bool ask_yes_no(Installer& run, const char* key) {
    const char* answer = run.console.read_input_line(key);
    return answer[0] == 'y' || answer[0] == 'Y';
}

bool parse_hex_pair(char* answer, uint8_t& value) {
    upper_case_in_place(answer[0]);
    // An empty answer fails here on its NUL, before the second character is looked at.
    if (!in_char_set(answer[0], hexadecimal_digits)) {
        return false;
    }
    value = hex_digit_value(answer[0]);
    // The line ends at its NUL, which is no digit, so a one-character answer stops here.
    upper_case_in_place(answer[1]);
    if (in_char_set(answer[1], hexadecimal_digits)) {
        // "1f" gives 1 * 16 + 15 = 31, while "7G" stays 7.
        value = static_cast<uint8_t>(value * 16 + hex_digit_value(answer[1]));
    }
    return true;
}

}  // namespace kormix
