/*
 * Remembers the attribute in force, so that runs sharing it need no flush or colour call.
 */
#include "console/console_attribute_screen.h"

namespace kormix {

ConsoleAttributeScreen::~ConsoleAttributeScreen() {
    restore_colors();
    // Still needed when no colour was in force, since line breaks may be waiting.
    sink_.flush();
}

void ConsoleAttributeScreen::write_run(const char* text, size_t length, uint8_t attribute) {
    if (attribute != last_set_) {
        sink_.flush();
        colors_.set(attribute);
        last_set_ = attribute;
    }
    sink_.write(text, length);
}

void ConsoleAttributeScreen::restore_colors() {
    if (last_set_) {
        sink_.flush();
        colors_.restore();
        last_set_.reset();
    }
}

}  // namespace kormix
