#pragma once

#include <map>
#include <string>
#include <vector>

#include "run/carried_settings.h"

namespace kormix {

// One KEY=VALUE of a settings file, and where it was read ("my.conf:12", or the file's name for
// the JSON).
struct FileSetting {
    std::string key;
    std::string value;
    std::string where;
};

// Reads the text of a settings file named `name`: the JSON of --show --json when its first
// character that is not blank is "{", else lines of KEY=VALUE (blanks around either allowed),
// blank lines and lines that start with "#" left out. False on the first thing that cannot be
// read, with `problem` saying where and why.
bool read_settings_file(const std::string& text, const std::string& name,
                        std::vector<FileSetting>& settings, std::string& problem);

// Adds a file's settings to those of --set (`lines`: each key's answer line), which win for the
// same key; each one the file adds is also `carried`, for the run to compare. The same refusals
// as --set, each naming where in the file.
bool add_file_settings(const std::vector<FileSetting>& settings,
                       std::map<std::string, std::string>& lines, CarriedSettings& carried,
                       std::string& problem);

}  // namespace kormix
