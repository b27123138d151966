#pragma once

#include <optional>
#include <string>

#include "dialogue/installer.h"

namespace kormix {

constexpr const char* default_driver_name = "TARNWICK.COM ";

// Asks for the driver's name, or takes `given` (the command line's operand) as the answer, shown
// after the prompt as if typed; then finds the file.
void ask_driver_name(Installer& run, const std::optional<std::string>& given = std::nullopt);
// Where a name comes from: typed at the name question, or the default, whose blanks at the end
// are no part of the file's name (so the default finds TARNWICK.COM); or given as the operand,
// which names the file exactly as it is given.
enum class NameSource { typed, given };
// The name of the file `name` from `source` stands for: the default's without its trailing
// blanks, a given one as it is.
std::string file_name_from(const std::string& name, NameSource source);
// Looks `name` up as it is, then with ".COM" appended; stops the run when neither is found.
void find_driver_file(Installer& run, const std::string& name, NameSource source);

// A view of the settings, or a dry run, reads the file without opening it for writing, so it
// works on a file that may not be written; a run that may write it also takes its lock.
enum class LoadAccess { read_write, read_only };

// A run that may write waits for another run's lock as `run.options.wait` says.
void load_driver(Installer& run, LoadAccess access = LoadAccess::read_write);
void check_signature(Installer& run);
// Turns the header pointer words into the seven block offsets, and refuses a driver whose
// blocks do not lie inside the bytes read from the file.
void resolve_header(Installer& run);
// With `run.options.backup`, the whole file as it was loaded is first kept beside it as its
// backup.
void save_driver(Installer& run);

}  // namespace kormix
