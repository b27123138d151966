#include "console/svg_picture.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <iconv.h>
#endif

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/text_console.h"
#include "support/temp_folder.h"

namespace kormix {
namespace {

// Enough of XML to tell a well-formed picture: nested elements, quoted attributes, known
// references, and no character that XML forbids. Returns what is wrong, or "" if nothing.
std::string xml_fault(const std::string& xml) {
    std::vector<std::string> open;
    const std::regex reference("&(lt|gt|amp|quot|apos|#x[0-9A-Fa-f]+|#[0-9]+);");
    const std::regex attributes_form(R"((\s+[A-Za-z_:][-A-Za-z0-9_:.]*="[^"<&]*")*\s*)");
    size_t i = 0;
    if (xml.compare(0, 5, "<?xml") == 0) {
        i = xml.find("?>");
        if (i == std::string::npos) {
            return "unfinished declaration";
        }
        i += 2;
    }
    bool root_seen = false;
    while (i < xml.size()) {
        const unsigned char c = static_cast<unsigned char>(xml[i]);
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') {
            return "control character at " + std::to_string(i);
        }
        if (c == '&') {
            std::smatch m;
            const std::string rest = xml.substr(i, 16);
            if (!std::regex_search(rest, m, reference) || m.position(0) != 0) {
                return "bad reference at " + std::to_string(i);
            }
            i += static_cast<size_t>(m.length(0));
            continue;
        }
        if (c == '>') {
            return "stray > at " + std::to_string(i);
        }
        if (c != '<') {
            if (open.empty() && c != '\n' && c != ' ') {
                return "text outside the root at " + std::to_string(i);
            }
            ++i;
            continue;
        }
        const size_t end = xml.find('>', i);
        if (end == std::string::npos) {
            return "unfinished tag at " + std::to_string(i);
        }
        std::string tag = xml.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) {
                return "mismatched </" + tag.substr(1) + ">";
            }
            open.pop_back();
            continue;
        }
        const bool empty = tag.back() == '/';
        if (empty) {
            tag.pop_back();
        }
        const size_t name_end = tag.find_first_of(" \n\t");
        const std::string name = tag.substr(0, name_end);
        const std::string attributes = name_end == std::string::npos ? "" : tag.substr(name_end);
        if (!std::regex_match(attributes, attributes_form)) {
            return "bad attributes in <" + name + ">";
        }
        if (open.empty()) {
            if (root_seen) {
                return "a second root <" + name + ">";
            }
            root_seen = true;
        }
        if (!empty) {
            open.push_back(name);
        }
    }
    if (!open.empty()) {
        return "<" + open.back() + "> not closed";
    }
    return root_seen ? "" : "no root element";
}

// What the picture shows in one cell, read back from its markup.
struct ShownCell {
    std::string background;
    std::string foreground;  // empty where no character is drawn
    std::string glyph;       // the character as written in the markup
};

class Picture {
public:
    explicit Picture(const std::string& svg) {
        const std::regex rect(
            R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="(#[0-9A-F]{6})"/>)re");
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect);
             it != std::sregex_iterator(); ++it) {
            const int x = std::stoi((*it)[1]);
            const int y = std::stoi((*it)[2]);
            const int width = std::stoi((*it)[3]);
            for (int column = x / 9; column < (x + width) / 9; ++column) {
                cells_[{y / 16, column}].background = (*it)[5];
            }
        }
        const std::regex text(
            R"re(<text x="([\d ]+)" y="(\d+)" fill="(#[0-9A-F]{6})">([^<]*)</text>)re");
        const std::regex glyph("&[^;]+;|[^&]");
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text);
             it != std::sregex_iterator(); ++it) {
            const int y = std::stoi((*it)[2]);
            const int row = y / 16;
            baselines_.insert(y - row * 16);
            std::vector<int> columns;
            const std::string xs = (*it)[1];
            for (size_t p = 0; p < xs.size();) {
                size_t used = 0;
                columns.push_back(std::stoi(xs.substr(p), &used) / 9);
                p += used + 1;
            }
            const std::string content = (*it)[4];
            size_t n = 0;
            for (auto g = std::sregex_iterator(content.begin(), content.end(), glyph);
                 g != std::sregex_iterator(); ++g, ++n) {
                ShownCell& cell = cells_[{row, n < columns.size() ? columns[n] : -1}];
                cell.foreground = (*it)[3];
                cell.glyph = g->str();
            }
            glyph_counts_.push_back(n == columns.size());
        }
    }

    ShownCell at(int row, int column) const {
        const auto found = cells_.find({row, column});
        return found == cells_.end() ? ShownCell{} : found->second;
    }
    // Every text run has one position per character.
    bool positions_match() const {
        for (const bool ok : glyph_counts_) {
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    // Where the glyphs stand in their rows, pixels below a row's top.
    const std::set<int>& baselines() const { return baselines_; }

private:
    std::map<std::pair<int, int>, ShownCell> cells_;
    std::set<int> baselines_;
    std::vector<bool> glyph_counts_;
};

// A screen written as the installer writes it, with a few cells that test the picture's limits.
TextModeScreen sample_screen() {
    TextModeScreen screen;
    StringByteSource no_answers("");
    StreamInput input(no_answers);
    TextConsole console(screen, input);
    console.write_text("plain\n");
    console.set_text_attribute(9);
    console.write_text("KORMIX\n");
    console.set_text_attribute(0x1F);
    console.write_text("W ");
    console.set_text_attribute(0x4E);
    console.write_text("<&>\"'");
    console.set_text_attribute(0x8C);
    console.write_text("b");
    console.set_text_attribute(0x1A);
    console.write_text("c");
    console.set_text_attribute(7);
    console.write_text("\n\xb0\xc9\x01\x7f\xe9\x1b\x81\xffz~");
    return screen;
}

TEST(SvgPicture, IsWellFormedPlainAscii) {
    const std::string svg = render_svg(sample_screen());
    EXPECT_EQ(xml_fault(svg), "");
    for (const char c : svg) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
    EXPECT_EQ(xml_fault(render_svg(TextModeScreen{})), "");
    // The checker itself must catch what it is there for.
    EXPECT_NE(xml_fault("<svg><text>a<b</text></svg>"), "");
    EXPECT_NE(xml_fault("<svg><text>a & b</text></svg>"), "");
    EXPECT_NE(xml_fault("<svg><g></svg>"), "");
    EXPECT_NE(xml_fault("<svg x=1/>"), "");
    EXPECT_NE(xml_fault("<svg>\x1b</svg>"), "");
}

struct CellCase {
    int row;
    int column;
    const char* background;
    const char* foreground;
    const char* glyph;
};

TEST(SvgPicture, EachCellHasItsPcColorsAndCharacter) {
    const Picture picture(render_svg(sample_screen()));
    EXPECT_TRUE(picture.positions_match());
    // One baseline for every row, with the cell's lowest four pixel rows for descenders.
    EXPECT_EQ(picture.baselines(), std::set<int>{12});
    const std::vector<CellCase> cases = {
        {0, 0, "#000000", "#AAAAAA", "p"},
        {0, 4, "#000000", "#AAAAAA", "n"},
        {0, 5, "#000000", "", ""},          // never written: blank on black
        {1, 0, "#000000", "#5555FF", "K"},  // light blue heading
        {2, 0, "#0000AA", "#FFFFFF", "W"},  // bright white on blue
        {2, 1, "#0000AA", "", ""},          // a blank still paints its background
        {2, 2, "#AA0000", "#FFFF55", "&lt;"},
        {2, 3, "#AA0000", "#FFFF55", "&amp;"},
        {2, 4, "#AA0000", "#FFFF55", "&gt;"},
        {2, 5, "#AA0000", "#FFFF55", "\""},
        {2, 7, "#000000", "#FF5555", "b"},         // blink shown as the plain colours
        {2, 8, "#0000AA", "#55FF55", "c"},         // blue one bit from the black before it
        {3, 0, "#000000", "#AAAAAA", "&#x2591;"},  // light shade
        {3, 1, "#000000", "#AAAAAA", "&#x2554;"},  // double corner
        {3, 2, "#000000", "#AAAAAA", "&#x263A;"},  // the smiling face of byte 1
        {3, 3, "#000000", "#AAAAAA", "&#x2302;"},  // the house of byte 127
        {3, 4, "#000000", "#AAAAAA", "&#x398;"},   // byte 0xE9 is theta on the PC
        {3, 5, "#000000", "#AAAAAA", "&#x2190;"},  // escape shows as an arrow
        {3, 6, "#000000", "#AAAAAA", "&#xFC;"},
        {3, 7, "#000000", "", ""},  // byte 0xFF is the PC's second blank
        {3, 8, "#000000", "#AAAAAA", "z"},
        {3, 9, "#000000", "#AAAAAA", "~"},  // the last printable ASCII character as itself
        {24, 79, "#000000", "", ""},
        {25, 0, "", "", ""},  // nothing painted below the last row
        {0, 80, "", "", ""},  // nor past the last column
    };
    for (const CellCase& c : cases) {
        const ShownCell cell = picture.at(c.row, c.column);
        EXPECT_EQ(cell.background, c.background) << c.row << "," << c.column;
        EXPECT_EQ(cell.foreground, c.foreground) << c.row << "," << c.column;
        EXPECT_EQ(cell.glyph, c.glyph) << c.row << "," << c.column;
    }
}

// A run of characters ends with its row, though the next row goes on in the same colour.
TEST(SvgPicture, ARowWrittenToItsLastColumnEndsThere) {
    TextModeScreen screen;
    StringByteSource no_answers("");
    StreamInput input(no_answers);
    TextConsole console(screen, input);
    console.write_text((std::string(TextModeScreen::columns, 'x') + "\ny").c_str());
    const Picture picture(render_svg(screen));
    EXPECT_TRUE(picture.positions_match());
    EXPECT_EQ(picture.at(0, 79).glyph, "x");
    EXPECT_EQ(picture.at(0, 80).glyph, "");
    EXPECT_EQ(picture.at(1, 0).glyph, "y");
}

TEST(SvgPicture, TheSixteenColorsAreTheStandardTextPalette) {
    const std::vector<std::string> expected = {
        "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
        "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
    };
    for (int color = 0; color < 16; ++color) {
        TextModeScreen screen;
        screen.write_run("#", 1, static_cast<uint8_t>(color | (color & 7) << 4));
        const ShownCell cell = Picture(render_svg(screen)).at(0, 0);
        EXPECT_EQ(cell.foreground, expected[color]) << color;
        EXPECT_EQ(cell.background, expected[color & 7]) << color;
    }
}

// The PC's characters: the upper half as the system's own conversion of the PC code page gives
// it, the ASCII range as itself, and no two bytes alike but NUL, which shows as a blank.
TEST(SvgPicture, EachByteIsItsOwnPcCharacter) {
    std::set<char32_t> seen;
    for (int byte = 1; byte < 256; ++byte) {
        EXPECT_TRUE(seen.insert(pc_character(static_cast<unsigned char>(byte))).second)
            << "byte " << byte << " looks like another";
    }
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        EXPECT_EQ(pc_character(static_cast<unsigned char>(byte)), static_cast<char32_t>(byte));
    }
    // Below the blank the PC shows pictures, not control characters: faces, card suits, notes,
    // arrows and triangles.
    const char32_t low[32] = {U' ',   0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                              0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                              0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                              0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    for (int byte = 0; byte < 32; ++byte) {
        EXPECT_EQ(pc_character(static_cast<unsigned char>(byte)), low[byte]) << "byte " << byte;
    }
    EXPECT_EQ(pc_character(0x7F), char32_t{0x2302});
#ifndef _WIN32
    iconv_t convert = ::iconv_open("UTF-32LE", "IBM437");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "no conversion from the PC code page here";
    }
    for (int byte = 0x80; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* from = &in;
        char* to = reinterpret_cast<char*>(out);
        size_t in_left = 1;
        size_t out_left = sizeof out;
        ASSERT_NE(::iconv(convert, &from, &in_left, &to, &out_left), static_cast<size_t>(-1));
        const char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | char32_t{out[3]} << 24;
        EXPECT_EQ(pc_character(static_cast<unsigned char>(byte)), expected) << "byte " << byte;
    }
    ::iconv_close(convert);
#endif
}

TEST(SvgPicture, SavesThePictureToAFile) {
    const testing::TempFolder temp;
    const std::string& folder = temp.path();
    const TextModeScreen screen = sample_screen();
    const std::string path = folder + "/screen.svg";
    ASSERT_TRUE(save_svg(screen, path));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), render_svg(screen));
    EXPECT_FALSE(save_svg(screen, folder + "/no such folder/screen.svg"));
}

}  // namespace
}  // namespace kormix
