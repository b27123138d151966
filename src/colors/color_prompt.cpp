#include "colors/color_prompt.h"

#include "dialogue/prompts.h"
#include "dialogue/sections.h"
#include "modes/mode_tables.h"

namespace kormix {

namespace {

enum class CallKind { plain_number, four_color, sixteen_color };

uint8_t low_byte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

bool is_background(ColorRole role) {
    return role != ColorRole::ordinary_value;
}

// The background that the one being edited is kept equal to.
size_t other_background(const DriverImage& image, ColorRole role) {
    return role == ColorRole::graphics_background ? image.drawing_entry(0)
                                                  : image.colors_ptr + field::graphics_background;
}

CallKind kind_of_call(Installer& run) {
    if (run.image.signature != signature_current) {
        return CallKind::plain_number;
    }
    switch (run.image.resolution_colors_word()) {
        case 4: {
            // The command prompt lines are a number, not a colour; every colour prompt after
            // them converts again.
            const bool convert = run.four_color_conversion != 0;
            run.four_color_conversion = 1;
            return convert ? CallKind::four_color : CallKind::plain_number;
        }
        case 16:
            return CallKind::sixteen_color;
        default:
            return CallKind::plain_number;
    }
}

// Reads answers until one holds a number; false for an empty answer (end of input included).
bool read_color_answer(TextConsole& console, const char* key, const char* label, int shown,
                       int& number) {
    for (;;) {
        console.print_message("%s [%3d]:", label, shown);
        const char* answer = console.read_input_line(key);
        if (answer[0] == '\0') {
            return false;
        }
        if (read_short_number(answer, 10, number)) {
            return true;
        }
        console.print_message("%s\n", invalid_data_message);
    }
}

// A 4-colour background: the drawing colours are re-derived from the defaults when the index
// changes, and those that would vanish into the new background are moved off it.
uint8_t apply_four_color_background(Installer& run, ColorRole role, int r, int shown) {
    DriverImage& image = run.image;
    if (r != shown) {
        // Entry 0, the drawing background, takes the new background below whichever was asked.
        for (int i = first_drawing_color; i < drawing_colors; ++i) {
            image.set_byte(image.drawing_entry(i), four_color_value(default_drawing_colors[i]));
        }
    }
    int value = r;
    if (r >= 0) {
        value = four_color_value(static_cast<uint8_t>(r));
        const int replacement = value == 0 ? 15 : 0;
        for (int i = first_drawing_color; i < drawing_colors; ++i) {
            if (image.byte(image.drawing_entry(i)) == value) {
                image.set_byte(image.drawing_entry(i), static_cast<uint8_t>(replacement));
            }
        }
    }
    image.set_byte(other_background(image, role), low_byte(value));
    return low_byte(value);
}

// A 16-colour background changed to n: in Release 10 the colours equal to the new background
// take the old one; in Release 9 the whole table is rebuilt around it.
void apply_sixteen_color_background(Installer& run, ColorRole role, int n, uint8_t current) {
    DriverImage& image = run.image;
    if (is_release_10_model(image)) {
        for (int i = first_drawing_color; i < drawing_colors; ++i) {
            if (image.byte(image.drawing_entry(i)) == n) {
                image.set_byte(image.drawing_entry(i), current);
            }
        }
    } else {
        build_release_9_table(image, static_cast<int16_t>(n));
    }
    image.set_byte(other_background(image, role), low_byte(n));
}

}  // namespace

uint8_t four_color_index(uint8_t stored) {
    switch (stored) {
        case 0:
            return 0;
        case 3:
            return 1;
        case 12:
            return 2;
        case 15:
            return 3;
        default:
            return stored;
    }
}

bool is_release_10_model(const DriverImage& image) {
    return image.byte(image.drawing_entry(252)) == image.byte(image.drawing_entry(253));
}

void build_release_9_table(DriverImage& image, int16_t b) {
    const uint8_t substitute = b == 7 ? 8 : 15;
    for (int i = first_drawing_color; i < drawing_colors; ++i) {
        const int value = i % 16;
        image.set_byte(image.drawing_entry(i),
                       value == b ? substitute : static_cast<uint8_t>(value));
    }
}

void ask_color_value(Installer& run, ColorRole role, const char* key, const char* label,
                     size_t target) {
    TextConsole& console = run.console;
    DriverImage& image = run.image;
    const uint8_t current = image.byte(target);
    const CallKind kind = kind_of_call(run);
    const int shown = kind == CallKind::four_color ? four_color_index(current) : current;

    console.set_text_attribute(attribute_normal);
    int n = 0;
    if (!read_color_answer(console, key, label, shown, n)) {
        return;
    }

    uint8_t stored = low_byte(n);
    if (kind == CallKind::four_color) {
        const int r = n % 4;  // keeps the sign of n
        if (is_background(role)) {
            stored = apply_four_color_background(run, role, r, shown);
        } else {
            stored = low_byte(r >= 0 ? four_color_value(static_cast<uint8_t>(r)) : r);
        }
    } else if (kind == CallKind::sixteen_color && is_background(role) && n != shown) {
        apply_sixteen_color_background(run, role, n, current);
    }
    image.set_byte(target, stored);
}

}  // namespace kormix
