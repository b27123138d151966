#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "run/carried_settings.h"

namespace kormix {

// One KEY=VALUE of a settings file, and where it was read.
struct FileSetting {
    std::string key;
    std::string value;
    FilePlace where;
};

// What --show prints is some ten kilobytes; a file far larger is no settings file.
constexpr size_t settings_file_limit = 1 << 20;
// --show --json nests three levels deep; a JSON settings file nested deeper than this is refused
// before any of it is built.
constexpr size_t settings_json_depth_limit = 32;

// Reads the bytes of a settings file named `name` whole from `source` into `text`. False, with
// `problem`, when there are more than settings_file_limit; throws InputFailure as the source does
// when it cannot be read.
bool read_settings_bytes(ByteSource& source, const std::string& name, std::string& text,
                         std::string& problem);

// Reads the text of a settings file named `name`, in UTF-8 (a byte-order mark first is skipped)
// or ASCII: the JSON of --show --json when its first character that is not blank is "{", else
// lines of KEY=VALUE (blanks around either allowed), blank lines and lines that start with "#"
// left out. The JSON is read strictly: one object, nested no deeper than a few levels, no member
// twice, "format" the whole number 1 and each value of the type --show --json writes. False on
// the first thing that cannot be read (UTF-16 or UTF-32 text and NUL bytes among them), with
// `problem` saying where and why.
bool read_settings_file(const std::string& file, const std::string& name,
                        std::vector<FileSetting>& settings, std::string& problem);

// Carries a file's settings beside those of --set (`lines`: each key's answer line), which win
// for the same key: each one the file adds is `carried`, with the line that answers its question,
// for the run to compare and answer. The same refusals as --set, each naming where in the file.
bool add_file_settings(const std::vector<FileSetting>& settings,
                       const std::map<std::string, std::string>& lines, CarriedSettings& carried,
                       std::string& problem);

}  // namespace kormix
