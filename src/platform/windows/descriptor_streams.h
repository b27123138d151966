#pragma once

#include <memory>
#include <string>

#include "console/console_input.h"

namespace kormix {

// The file at `path` opened for reading only, as bytes read from its start to its end; its
// descriptor is closed when the source goes. None, with `error` the system's error number
// (EISDIR for a folder), when it cannot be opened.
std::unique_ptr<ByteSource> open_file_source(const std::string& path, int& error);

}  // namespace kormix
