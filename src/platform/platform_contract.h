#pragma once

// What a platform folder (src/platform/NAME/) must define, in one place. The build compiles
// exactly one such folder (KORMIX_PLATFORM in src/CMakeLists.txt), and the programs, the simulator
// and the tests link whatever it defines; nothing above src/platform/ makes a system call or asks
// which platform it runs on. Each item is declared in the header named beside it, where its full
// promise is written. The POSIX folder's pieces are reusable by a POSIX-like port: its
// make_platform calls make_posix_platform() (posix/posix_platform.h), and its platform.cmake adds
// the posix/ sources it keeps.
//
// The list is checked on every build (cmake/platform_contract.cmake): each item must be defined by
// the platform folder's library, and everything the rest of the program takes from that library
// must be an item. An item is a line of its name (in namespace kormix), its header and what it is.

#include "console/console_input.h"         // IWYU pragma: export
#include "console/sinks.h"                 // IWYU pragma: export
#include "platform/descriptor_io.h"        // IWYU pragma: export
#include "platform/disk_image_services.h"  // IWYU pragma: export
#include "platform/picture_file.h"         // IWYU pragma: export
#include "platform/platform.h"             // IWYU pragma: export
#include "platform/process_start.h"        // IWYU pragma: export
#include "platform/running_pc.h"           // IWYU pragma: export

namespace kormix {

// The process and the program's system:
//   make_platform                    platform.h       the Platform of this build (it calls
//                                                     prepare_process first): standard output and
//                                                     error, signals and console close, the
//                                                     driver files (a DriverFiles of the folder's
//                                                     own), the dialogue's screen, the keyboard;
//                                                     standard_input() and open_input_file() for
//                                                     the settings files, read through the same
//                                                     streams as the answers
//   termination_statuses             platform.h       the exit statuses of a signal or console
//                                                     close, as the usage text gives them
//   prepare_process                  process_start.h  before anything is opened: closed standard
//                                                     streams reopened on the null device, a
//                                                     write over the size limit an error rather
//                                                     than an end
//   closed_at_start                  process_start.h  whether prepare_process found that standard
//                                                     stream closed (output to it counts as lost)
//   program_arguments                process_start.h  the words the program was started with, in
//                                                     UTF-8 (on Windows from the wide command
//                                                     line)
//
// The descriptor calls under the console seam's streams (FdSink and FdByteSource):
//   write_to_descriptor              console/sinks.h  the whole of a buffer written, a short write
//                                                     followed by the rest; the error number
//   close_descriptor                 console/sinks.h  the close, and its error number
//   FdByteSource::read               console/console_input.h
//                                                     raw input bytes; a read that fails throws
//                                                     InputFailure
//
// A running PC, for kormix-install --gdb:
//   reach_running_pc                 running_pc.h     its memory (memory/live_pc_memory.h) over the
//                                                     platform's own socket to the emulator's
//                                                     debugger stub, connected within a time
//                                                     limit and never listening (posix/ and
//                                                     windows/ stub_socket.h); the web's says
//                                                     that it cannot reach a running PC
//
// The files inside a disk image (disk_image/), over the driver files above:
//   image_services                   disk_image_services.h
//                                                     whether an emulator holds an image; where
//                                                     the build has it, a library's disk
//
// The simulator's own files:
//   identity_of                      picture_file.h   a file's identity through its name
//   make_picture_file                picture_file.h   the picture (a PictureFile of the folder's
//                                                     own): its folder tried before the run, then
//                                                     written whole beside its name and renamed
//                                                     into place
//
// The memory image's descriptor calls, each setting errno on failure:
//   descriptor_io::open_read_write   descriptor_io.h  open an existing file for reading and writing
//   descriptor_io::examine           descriptor_io.h  whether it is a regular file, and its size
//   descriptor_io::identity          descriptor_io.h  its device and file number
//   descriptor_io::read_some         descriptor_io.h  one read at the position, retried on EINTR
//   descriptor_io::read_some_at      descriptor_io.h  one read at an offset, retried on EINTR
//   descriptor_io::lock              descriptor_io.h  an exclusive lock on the whole file, waiting
//                                                     for another run's
//   descriptor_io::unlock            descriptor_io.h  that lock let go before the close
//   descriptor_io::block_signals     descriptor_io.h  termination signals blocked (on Windows, the
//                                                     console control handler deferred) while the
//                                                     pointer lives
//   descriptor_io::write_some_at     descriptor_io.h  one write at an offset, retried on EINTR
//   descriptor_io::flush_to_disk     descriptor_io.h  fsync or its like
//   descriptor_io::close             descriptor_io.h  the close

}  // namespace kormix
