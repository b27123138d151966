/*
 * Finds a name first as written and then by letter case alone among its folder's entries. It
 * touches no file system itself: the caller's two functions list the folder and judge each path.
 */
#include "image/name_lookup.h"

#include <algorithm>

namespace kormix {

namespace {
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
}  // namespace

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

std::optional<std::string> look_up_name(
    const std::string& name,
    const std::function<std::vector<std::string>(const std::string&)>& entries_of,
    const std::function<bool(const std::string&)>& accepts) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (accepts(name)) {
        return name;
    }
    const size_t slash = name.rfind('/');
    // The folder keeps its '/', so folder + entry is a whole path again: "D/x.com" splits into
    // "D/" and "x.com".
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        return std::nullopt;
    }
    std::vector<std::string> matches;
    for (const std::string& entry : entries_of(folder)) {
        // The exact name was refused above, so it is not tried twice.
        if (entry != last && equal_ignoring_ascii_case(entry, last)) {
            matches.push_back(entry);
        }
    }
    // Sorting makes the choice independent of the listing's order: "TARN.COM" is tried before
    // "Tarn.com".
    std::sort(matches.begin(), matches.end());
    for (const std::string& entry : matches) {
        if (accepts(folder + entry)) {
            return folder + entry;
        }
    }
    return std::nullopt;
}

}  // namespace kormix
