#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// The identity of the file at `path`, through its name; none when nothing can be looked at there.
std::optional<FileIdentity> identity_of(const std::string& path);

// A file of the run that the picture must never take the place of, and what to call it.
struct KeptFile {
    FileIdentity identity;
    std::string what;  // "driver file", "memory file", "backup"
};

// The simulator's picture, put in place whole: written into a new file in the picture's folder,
// flushed to disk and renamed over the name, which so holds the old picture or the new one, never
// a part. Before the run such a file is made (and removed again, so that a signal during the
// dialogue leaves nothing behind), so that a folder that cannot take the picture is found before
// the driver is touched.
class PictureFile {
public:
    virtual ~PictureFile() = default;
    // Makes a temporary file beside the picture's name and removes it. On failure `problem`
    // says why.
    virtual bool prepare(std::string& problem) = 0;
    // Writes `picture` into a temporary file and renames it over the name. Refused, the name
    // left as it is, when the name stands for something other than a regular file (nothing there
    // is opened, so a FIFO never blocks the run) or for one of `kept`. On failure `problem`
    // says why.
    virtual bool commit(const std::string& picture, const std::vector<KeptFile>& kept,
                        std::string& problem) = 0;
};

// The picture file of the platform this program was built for, at `path` (a link is followed,
// so that the picture goes where it points and the link stays).
std::unique_ptr<PictureFile> make_picture_file(const std::string& path);

}  // namespace kormix
