#pragma once

// What a platform folder (src/platform/NAME/) must define, in one place. The build compiles
// exactly one such folder (KORMIX_PLATFORM in src/CMakeLists.txt), and the programs, the simulator
// and the tests link whatever it defines; nothing above src/platform/ makes a system call or asks
// which platform it runs on. Each item is declared in the header named beside it, where its full
// promise is written; a missing one shows as an undefined symbol at the link. The POSIX folder's
// pieces are reusable by a POSIX-like port: its make_platform calls make_posix_platform()
// (posix/posix_platform.h), and its platform.cmake adds the posix/ sources it keeps.

#include "console/console_input.h"         // IWYU pragma: export
#include "console/sinks.h"                 // IWYU pragma: export
#include "platform/descriptor_io.h"        // IWYU pragma: export
#include "platform/disk_image_services.h"  // IWYU pragma: export
#include "platform/picture_file.h"         // IWYU pragma: export
#include "platform/platform.h"             // IWYU pragma: export
#include "platform/process_start.h"        // IWYU pragma: export

namespace kormix {

// The process and the program's system:
//   prepare_process()          process_start.h  first in main: closed standard streams reopened
//                                               on the null device, a write over the size limit
//                                               an error rather than an end
//   closed_at_start(fd)        process_start.h  whether prepare_process found that standard
//                                               stream closed (output to it counts as lost)
//   make_platform()            platform.h       the Platform of this build (calls prepare_process)
//   class Platform             platform.h       standard output and error, signals and console
//                                               close, the driver files, the dialogue's screen,
//                                               the keyboard; standard_input() and
//                                               open_input_file() for the settings files, read
//                                               through the same streams as the answers
//   termination_statuses()     platform.h       the exit statuses of a signal or console close,
//                                               as the usage text gives them
//
// The descriptor streams the console seam declares and the platform defines:
//   FdSink::write, ::flush, ::finish      console/sinks.h          buffered output to a
//                                                                  descriptor; the first failed
//                                                                  write or close remembered
//   FdByteSource::read                    console/console_input.h  raw input bytes; a read that
//                                                                  fails throws InputFailure
//
// The driver files (a class of the folder's own, handed out by Platform::files()):
//   DriverFiles, DriverFile    image/driver_files.h   look-up, open, lock, identity, save_copy
//
// The files inside a disk image (disk_image/), over the driver files above:
//   image_services()           disk_image_services.h  whether an emulator holds an image; where
//                                                     the build has it, a library's disk
//
// The simulator's own files:
//   identity_of                           picture_file.h   a file's identity through its name
//   make_picture_file, class PictureFile  picture_file.h   the picture: its folder tried before
//                                                          the run, then written whole beside
//                                                          its name and renamed into place
// The memory image's descriptor calls, in namespace descriptor_io (descriptor_io.h), each
// setting errno on failure:
//   open_read_write            open an existing file for reading and writing
//   examine, identity          whether it is a regular file and its size; device and file number
//   read_some, read_some_at    one read at the position or at an offset, retried on EINTR
//   lock                       an exclusive lock on the whole file, waiting for another run's
//   block_signals              termination signals blocked (on Windows, the console control
//                              handler deferred) while the pointer lives
//   write_some_at              one write at an offset, retried on EINTR
//   flush_to_disk, close       fsync or its like; the close

}  // namespace kormix
