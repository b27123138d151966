#pragma once

#include <memory>

#include "platform/platform.h"

namespace kormix {

// The platform of Windows: the console's input and attributes, console control (Ctrl-C,
// Ctrl-Break, console close), Windows driver files, CR LF line ends on the standard streams.
std::unique_ptr<Platform> make_windows_platform();

}  // namespace kormix
