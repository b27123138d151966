#pragma once

#include <string>

namespace kormix {

// The program keeps every name in UTF-8; Windows takes and gives them in UTF-16, so that a name
// in any script works, whatever the system's code page.
std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

}  // namespace kormix
