#pragma once

#include <memory>
#include <optional>

#include "console/sinks.h"
#include "disk_image/image_driver_files.h"
#include "platform/platform.h"
#include "run/command_line.h"

namespace kormix {

// With --image, the files inside the disk image over the platform's own, prepared: the image's
// container and partitions read, and a journal that an interrupted save left beside it dealt
// with (each said on standard error). None without --image, or when the image cannot be used:
// then `status` is the exit status, the reason told on standard error.
std::unique_ptr<ImageDriverFiles> open_image_files(Program program, Platform& platform,
                                                   const CommandLine& command_line,
                                                   std::optional<int>& status);

// --find: each driver inside the image on a line of standard output, its kind, size and DOS
// path ("current  6144  C:\ACAD\KXDRV.COM"). Status 0 when some were found and every folder
// read; 1, with what failed on standard error, otherwise.
int list_image_drivers(Program program, Platform& platform, const CommandLine& command_line);

// After a run on an image that stopped: what went wrong in the image that the run's message,
// worded for a file, could not say (a damaged chain, an emulator holding it), on standard error.
void tell_image_detail(Program program, TextSink& errors, const ImageDriverFiles* files,
                       int status);

}  // namespace kormix
