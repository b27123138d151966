/*
 * Turns the cells of a text screen into an SVG string, and can write that string to a file. Each
 * row is drawn twice from the same cells: first its backgrounds as rectangles, then its characters
 * as text. Both passes merge neighbouring cells of one color, and both take their colors from one
 * palette. Bytes become Unicode through two glyph tables, with plain ASCII between them.
 */
#include "console/svg_picture.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace kormix {

namespace {

// One cell of the 720 x 400 text mode: 9 x 16 pixels.
constexpr int cell_width = 9;
constexpr int cell_height = 16;
// SVG places text by its baseline, so row 1 has its text at y = 16 + 12 = 28.
constexpr int baseline = 12;  // from the top of the cell

// Indexed by color number. Backgrounds use three bits and so reach only the first eight entries.
constexpr const char* palette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// The PC character set's glyphs; byte 0 shows as a blank and 32 to 126 are ASCII.
// clang-format off
constexpr char16_t low_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// Indexed by byte minus 0x80: byte 0xDB is entry 91, the full block U+2588.
constexpr char16_t high_glyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

bool is_blank(char32_t glyph) {
    // Bytes 0 and 32 give 0x20, and byte 255 gives 0xA0. Neither has ink, so they need no text
    // element.
    return glyph == 0x20 || glyph == 0xA0;
}

// The picture stays plain ASCII: markup characters and everything past ASCII as references.
void append_glyph(std::string& out, char32_t glyph) {
    switch (glyph) {
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '&':
            out += "&amp;";
            return;
        default:
            break;
    }
    // No entry of the glyph tables is below 0x20, so no control character gets into the markup
    // here.
    if (glyph <= '~') {  // printable ASCII as itself
        out.push_back(static_cast<char>(glyph));
        return;
    }
    // The glyphs here have at most four hexadecimal digits, as in "&#x2588;", which fits with room
    // for the NUL.
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(glyph));
    out += reference;
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

// Runs of one background color along a row, each one rectangle.
void append_backgrounds(std::string& out, const TextModeScreen& screen, int row) {
    int start = 0;
    // Runs one step past the last column so that the final run is closed too. The bound is tested
    // before the cell is read, so column 80 is never looked up.
    for (int column = 1; column <= TextModeScreen::columns; ++column) {
        // The mask drops the blink bit: attribute 0x9F has background 1, the same as 0x1F.
        const int color = (screen.cell(row, start).attribute >> 4) & 0x07;
        if (column < TextModeScreen::columns &&
            ((screen.cell(row, column).attribute >> 4) & 0x07) == color) {
            continue;
        }
        out += "<rect x=\"";
        append_number(out, start * cell_width);
        out += "\" y=\"";
        append_number(out, row * cell_height);
        out += "\" width=\"";
        // A run over columns 2 to 4 ends at column 5: x is 18 and the width is 3 * 9 = 27.
        append_number(out, (column - start) * cell_width);
        out += "\" height=\"";
        append_number(out, cell_height);
        out += "\" fill=\"";
        out += palette[color];
        out += "\"/>\n";
        start = column;
    }
}

// Runs of visible characters of one foreground color, each glyph placed on its own cell so the
// columns line up whatever the font's advance.
void append_characters(std::string& out, const TextModeScreen& screen, int row) {
    int column = 0;
    while (column < TextModeScreen::columns) {
        const TextModeScreen::Cell& first = screen.cell(row, column);
        const int color = first.attribute & 0x0F;
        // A blank cell is skipped whatever its foreground, as its background is already painted.
        if (is_blank(pc_character(static_cast<unsigned char>(first.character)))) {
            ++column;
            continue;
        }
        int end = column;
        std::string positions;
        std::string glyphs;
        // The first pass always takes the cell at column, which was just found visible and of this
        // color. So end moves on by at least one and the outer loop cannot stall.
        for (; end < TextModeScreen::columns; ++end) {
            const TextModeScreen::Cell& cell = screen.cell(row, end);
            const char32_t glyph = pc_character(static_cast<unsigned char>(cell.character));
            if (is_blank(glyph) || (cell.attribute & 0x0F) != color) {
                break;
            }
            if (!positions.empty()) {
                positions.push_back(' ');
            }
            // One x per glyph, in the same order: columns 2 to 4 give "18 27 36".
            append_number(positions, end * cell_width);
            append_glyph(glyphs, glyph);
        }
        out += "<text x=\"" + positions + "\" y=\"";
        append_number(out, row * cell_height + baseline);
        out += "\" fill=\"";
        out += palette[color];
        out += "\">" + glyphs + "</text>\n";
        column = end;
    }
}

}  // namespace

const char* pc_color(int number) {
    // The mask keeps any number inside the table; 16 gives entry 0.
    return palette[number & 0x0F];
}

char32_t pc_character(unsigned char byte) {
    if (byte < 0x20) {
        return low_glyphs[byte];
    }
    if (byte >= 0x80) {
        return high_glyphs[byte - 0x80];
    }
    // Byte 0x7F is the one place in the lower half above 0x1F that differs from ASCII: it shows as
    // a small house.
    return byte == 0x7F ? 0x2302 : byte;
}

std::string render_svg(const TextModeScreen& screen) {
    const int width = TextModeScreen::columns * cell_width;
    const int height = TextModeScreen::rows * cell_height;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
           " " + std::to_string(height) + "\">\n";
    // Asks the viewer for hard edges, so that adjoining rectangles show no blended seams.
    out += "<g shape-rendering=\"crispEdges\">\n";
    // All backgrounds come before all text because SVG paints in document order; a later rectangle
    // would cover glyphs.
    for (int row = 0; row < TextModeScreen::rows; ++row) {
        append_backgrounds(out, screen, row);
    }
    out += "</g>\n";
    // Glyphs a pixel short of the cell's height, so that each stays within its row.
    out +=
        "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" "
        "font-size=\"15\">\n";
    for (int row = 0; row < TextModeScreen::rows; ++row) {
        append_characters(out, screen, row);
    }
    out += "</g>\n</svg>\n";
    return out;
}

bool save_svg(const TextModeScreen& screen, const std::string& path) {
    const std::string picture = render_svg(screen);
    // Binary mode keeps the line feeds as they are on every platform, and trunc discards an older
    // picture at that path.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    // Closing pushes out what the stream still buffers, so a failure there is seen by the check
    // below. A failed open or write also leaves the stream in a failed state.
    file.close();
    return !file.fail();
}

}  // namespace kormix
