#pragma once

#include <optional>
#include <string>

#include "console/screen.h"
#include "dialogue/installer.h"
#include "image/driver_files.h"
#include "run/command_line.h"
#include "settings/decoded_settings.h"

namespace kormix {

// The settings one per line under their keys (the drawing colours ten to a line), or as one JSON
// object with a member per setting.
std::string settings_text(const DecodedSettings& settings);
std::string settings_json(const DecodedSettings& settings);

// The driver's settings without the dialogue: the name (`driver`, or the default) is found,
// loaded without being opened for writing, checked and resolved by the dialogue's own steps, then
// printed on `out`. A driver the dialogue would refuse gets the dialogue's message on `errors`
// and status 1, after the program's name and the file's. Nothing is written.
int show_settings(Program program, DriverFiles& files, const std::optional<std::string>& driver,
                  bool json, TextSink& out, TextSink& errors);

// In place of the save and the success message of a dry run: that nothing was written, and each
// setting that would have changed from `loaded`, with its old and new value.
void report_dry_run(Installer& run, const DecodedSettings& loaded);

// Each setting that changed from `loaded` (or would have, in a dry run), with its old and new
// value, or that none did.
void report_changes(Installer& run, const DecodedSettings& loaded, bool dry_run = false);

}  // namespace kormix
