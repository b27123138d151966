#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kormix {

// A path inside a disk image as DOS writes it: \ACAD\KXDRV.COM, /acad/kxdrv.com or
// C:\ACAD\KXDRV.COM, always from the root folder of its drive.
struct DosPath {
    char letter = 0;                 // the drive letter in upper case; 0 when none is written
    std::vector<std::string> parts;  // the names from the root, "." and ".." taken away
};

// None for a path that names no file: one that is empty or ends at its root.
std::optional<DosPath> parse_dos_path(const std::string& text);

// The path as the image's files give it back: forward slashes, so that the driver's folder and
// last part are found by the usual path rules ("C:/ACAD/KXDRV.COM"; "/KXDRV.COM" with no
// letter).
std::string path_with_slashes(char letter, const std::vector<std::string>& parts);

// The path as DOS shows it: "C:\ACAD\KXDRV.COM".
std::string path_as_dos_shows(char letter, const std::vector<std::string>& parts);

}  // namespace kormix
