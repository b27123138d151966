#include "disk_image/dos_path.h"

namespace kormix {

namespace {

std::string joined(char letter, const std::vector<std::string>& parts, char separator) {
    std::string text;
    if (letter != 0) {
        text += letter;
        text += ':';
    }
    for (const std::string& part : parts) {
        text += separator;
        text += part;
    }
    return text;
}

}  // namespace

std::optional<DosPath> parse_dos_path(const std::string& text) {
    DosPath path;
    size_t at = 0;
    if (text.size() >= 2 && text[1] == ':') {
        const char c = text[0];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return std::nullopt;
        }
        path.letter = static_cast<char>(c >= 'a' ? c - 32 : c);
        at = 2;
    }
    std::string part;
    auto end_part = [&] {
        // DOS takes no blanks at the end of a name, nor a dot that begins no extension.
        while (!part.empty() && (part.back() == ' ' || part.back() == '.') && part != "." &&
               part != "..") {
            part.pop_back();
        }
        if (part == "..") {
            if (!path.parts.empty()) {
                path.parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            path.parts.push_back(part);
        }
        part.clear();
    };
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\' || c == '/') {
            end_part();
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        } else {
            part += c;
        }
    }
    end_part();
    if (path.parts.empty()) {
        return std::nullopt;
    }
    return path;
}

std::string path_with_slashes(char letter, const std::vector<std::string>& parts) {
    return joined(letter, parts, '/');
}

std::string path_as_dos_shows(char letter, const std::vector<std::string>& parts) {
    return joined(letter, parts, '\\');
}

}  // namespace kormix
