#pragma once

namespace kormix {

// Called first in main, before anything is opened. Standard input, output and error that the
// caller left closed are opened on /dev/null, so that no file the program opens later takes
// their number and receives the dialogue. SIGXFSZ is ignored, so that a write over the
// file-size limit fails with an error the program handles rather than ending it.
// On Windows the closed ones are opened on NUL, and all three carry bytes as they are
// (use_binary_standard_streams).
void prepare_process();

// Set by prepare_process when standard output was closed at the start: what the program writes
// there now goes to the null device, so it is lost, and the program's end says so.
inline bool standard_output_closed_at_start = false;

}  // namespace kormix
