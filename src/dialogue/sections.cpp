/*
 * Prints headings and warnings by switching the console's attribute around the text, ending in the
 * normal one whatever was set before.
 */
#include "dialogue/sections.h"

namespace kormix {

void print_heading(TextConsole& console, const char* heading, const char* lead) {
    // Written before the switch, so the lead keeps the caller's attribute.
    console.write_text(lead);
    console.set_text_attribute(attribute_heading);
    console.write_text(heading);
    console.write_text("\n");
    console.set_text_attribute(attribute_normal);
    console.write_text(" \n");
}

void print_warning(TextConsole& console, const char* text) {
    console.set_text_attribute(attribute_warning);
    console.write_text(text);
    console.set_text_attribute(attribute_normal);
}

}  // namespace kormix
