/*
 * Turns a mode record in the driver image into text. mode_description builds the string from three
 * words of the record, print_mode_description prints it in the normal attribute, and
 * print_mode_line sets it between an indented number and a line break.
 */
#include "modes/mode_line.h"

#include <cstdio>

#include "dialogue/sections.h"

namespace kormix {

void print_mode_line(Installer& run, int16_t item_number, size_t record_offset) {
    TextConsole& console = run.console;
    console.print_message("          ");
    console.print_message("%3d. ", item_number);
    // The indent and number keep the attribute already in force; the line break comes out in the
    // normal one.
    print_mode_description(run, record_offset);
    console.print_message("\n");
}

std::string mode_description(const DriverImage& image, size_t record_offset) {
    // Whole unsigned words, whatever the record holds: a damaged record shows up to 65535.
    const int width = image.image_word(record_offset + field::mode_width);
    const int height = image.image_word(record_offset + field::mode_height);
    const int colors = image.image_word(record_offset + field::mode_colors);

    char text[64];
    // The longest text, with 65535 three times, is 29 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%4d x %3d by %3d colors", width, height, colors);
    std::string description = text;
    const bool large_16_color = width == 1024 && colors == 16;
    // 640 x 480 by 256 gets the note and 640 x 400 by 256 does not; 800 x 600 gets it with 256
    // colours but not with 16.
    const bool large_256_color = colors == 256 && (height == 480 || height == 540 || height == 600);
    if (large_16_color || large_256_color) {
        description += " (Requires 512K display RAM)";
    }
    return description;
}

void print_mode_description(Installer& run, size_t record_offset) {
    TextConsole& console = run.console;
    console.set_text_attribute(attribute_normal);
    console.print_message("%s", mode_description(run.image, record_offset).c_str());
}

}  // namespace kormix
