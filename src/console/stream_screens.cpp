/*
 * Sends runs of text to a sink, either bare or with attribute markers between them.
 */
#include "console/stream_screens.h"

#include <cstdio>

namespace kormix {

void PlainStreamScreen::write_run(const char* text, size_t length, uint8_t) {
    sink_.write(text, length);
}

void AttributeLogScreen::write_run(const char* text, size_t length, uint8_t attribute) {
    if (attribute != last_attribute_) {
        // Room for "{1F}" and its NUL; only the four visible characters are sent.
        char marker[5];
        std::snprintf(marker, sizeof marker, "{%02X}", attribute);
        sink_.write(marker, 4);
        last_attribute_ = attribute;
    }
    sink_.write(text, length);
}

}  // namespace kormix
