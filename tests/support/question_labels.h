#pragma once

#include <utility>

namespace kormix::testing {

// Written from the questions as the operator reads them, apart from the code's own table, so a
// test can tell by the screen which question is being asked.
// The screen colour questions in their order, by the words of their labels.
inline constexpr std::pair<const char*, const char*> screen_questions[] = {
    {"Graphics Area Background", "graphics-background"},
    {"Border Color", "border"},
    {"Cursor Color", "cursor"},
    {"Grid Dot Color", "grid-dot"},
    {"XOR (dragging) Color", "xor"},
    {"Screen Menu Highligh Color", "menu-highlight"},
    {"Text Background Color", "text-background"},
    {"Text Foreground Color", "text-foreground"},
    {"Alert Box Background", "alert-background"},
    {"Alert Box Foreground", "alert-foreground"},
    {"Alert Box Border", "alert-border"},
    {"Menu Bar Background", "menu-bar-background"},
    {"Menu Bar Foreground", "menu-bar-foreground"},
    {"Menu Bar Border", "menu-bar-border"},
    {"Pop-Up Menu Background", "popup-background"},
    {"Pop-Up Menu Foreground", "popup-foreground"},
    {"Pop-Up Menu Border", "popup-border"},
    {"Dialog Box Background", "dialog-background"},
    {"Dialog Box Foreground", "dialog-foreground"},
    {"Dialog Box Border", "dialog-border"},
    {"Dialog Line Drawing Color", "dialog-line"},
};

}  // namespace kormix::testing
