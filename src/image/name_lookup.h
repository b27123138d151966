#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kormix {

// Drivers come from DOS media with upper-case names, so a name that is not found as written is
// matched against the entries of its folder regardless of ASCII letter case.
//   entries_of(folder)  lists the names in a folder ("" when the name has no folder part)
//   accepts(path)       whether a path is a regular file that opens for reading
// Returns the path accepted: the name itself, or else the first matching entry in byte order.
std::optional<std::string> look_up_name(
    const std::string& name,
    const std::function<std::vector<std::string>(const std::string&)>& entries_of,
    const std::function<bool(const std::string&)>& accepts);

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b);

}  // namespace kormix
