#pragma once

namespace kormix {

// What an end of the run from outside (a signal, or a console's Ctrl-C or close) says about the
// driver file. Each platform's console part keeps the notes and tells them.

// From now on an end from outside says on standard error that the driver file was saved first.
void note_driver_file_saved();

// From now on the driver file may be changed: an end from outside no longer says it was not.
void note_driver_save_begun();

constexpr const char driver_not_changed_message[] = "The driver file was not changed.\n";

}  // namespace kormix
