// The disk image front of the programs (run/image_start.h) for the module a page served from a
// web host loads first, which stays small without the files inside a disk image: linked before
// the run's library, these take the place of its own, so that none of the disk image code is
// linked. The page loads kormix-image-http.js, which has them, once it is handed a disk image.
#include <string>

#include "run/image_start.h"
#include "run/installation_run.h"

namespace kormix {

namespace {

int refuse(Program program, Platform& platform, const std::string& image) {
    const std::string line = std::string(program_name(program)) + ": " + image +
                             ": this module of the page reads no disk image; kormix-image-http.js "
                             "does. Nothing was read or written.\n";
    platform.errors().write(line.data(), line.size());
    platform.errors().flush();
    return exit_fatal_stop;
}

}  // namespace

std::unique_ptr<ImageDriverFiles> open_image_files(Program program, Platform& platform,
                                                   const CommandLine& command_line,
                                                   std::optional<int>& status) {
    if (command_line.image || command_line.find_image) {
        status = refuse(program, platform,
                        command_line.image ? *command_line.image : *command_line.find_image);
    }
    return nullptr;
}

int list_image_drivers(Program program, Platform& platform, const CommandLine& command_line) {
    return refuse(program, platform, *command_line.find_image);
}

void tell_image_detail(Program, TextSink&, const ImageDriverFiles*, int) {}

}  // namespace kormix
