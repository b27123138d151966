#pragma once

#include <string>
#include <vector>

namespace kormix {

// The words the program was started with, its name first, in UTF-8: on Windows from the wide
// command line, whatever the system's code page, elsewhere as they came.
std::vector<std::string> program_arguments(int argc, char** argv);

// Called first in main, before anything is opened. Standard input, output and error that the
// caller left closed are opened on /dev/null, so that no file the program opens later takes
// their number and receives the dialogue. SIGXFSZ is ignored, so that a write over the
// file-size limit fails with an error the program handles rather than ending it.
// On Windows the closed ones are opened on NUL, and all three carry bytes as they are
// (use_binary_standard_streams).
void prepare_process();

// Whether standard stream `fd` (0, 1 or 2) was closed when prepare_process found it, and so is
// now the null device.
bool closed_at_start(int fd);

}  // namespace kormix
