#pragma once

#include <optional>
#include <string>

#include "console/screen.h"
#include "dialogue/installer.h"
#include "image/driver_files.h"
#include "run/command_line.h"
#include "settings/decoded_settings.h"

namespace kormix {

// A resolved image's settings as --settings takes them back, written on `out`: lines of
// KEY=VALUE, one a key asked of this driver, in the dialogue's order, with the facts as "#"
// comment lines; or one JSON object (format 1) with the settings nested by section, written as it
// goes. `driver` is the file's name.
void write_settings_text(const DriverImage& image, const std::string& driver, TextSink& out);
void write_settings_json(const DriverImage& image, const std::string& driver, TextSink& out);

// The driver's settings without the dialogue: the name (`driver`, or the default) is found,
// loaded without being opened for writing, checked and resolved by the dialogue's own steps, then
// printed on `out`. A driver the dialogue would refuse gets the dialogue's message on `errors`
// and status 1, after the program's name and the file's. Nothing is written.
int show_settings(Program program, DriverFiles& files, const std::optional<std::string>& driver,
                  bool json, TextSink& out, TextSink& errors);

// What a file refused as no driver holds where a driver's signature is, and the two words it
// must be, for a stop told outside the dialogue: "its signature word (bytes 4 and 5) reads ...".
std::string signature_found_text(const DriverImage& image);

// In place of the save and the success message of a dry run: that nothing was written, and each
// setting that would have changed from `loaded`, with its old and new value.
void report_dry_run(Installer& run, const DecodedSettings& loaded);

// Each setting that changed from `loaded` (or would have, in a dry run), with its old and new
// value, or that none did.
void report_changes(Installer& run, const DecodedSettings& loaded, bool dry_run = false);

}  // namespace kormix
