# Checks that no file of src/ or tools/ outside src/platform/ includes a header of the system
# (<unistd.h>, <sys/stat.h>, <windows.h>, <io.h>, ...): only the C++ library's own headers, which
# have no ".h" and no folder, and the libraries the build links (CLI11, nlohmann-json). A system
# call outside the platform folders would tie the code above them to one system. Run by the build
# (src/CMakeLists.txt) on every build, as
#   cmake -DKORMIX_SOURCE_DIR=<the repository> -P cmake/system_headers.cmake

cmake_minimum_required(VERSION 3.20)

# Files that may, each with its reason.
set(KORMIX_SYSTEM_HEADER_EXCEPTIONS
  # The web module's export table: its functions are marked for the linker by emscripten.h.
  tools/web/module.cpp tools/web/disk_image_kind.cpp)

file(GLOB_RECURSE files RELATIVE ${KORMIX_SOURCE_DIR}
     ${KORMIX_SOURCE_DIR}/src/*.cpp ${KORMIX_SOURCE_DIR}/src/*.h
     ${KORMIX_SOURCE_DIR}/tools/*.cpp ${KORMIX_SOURCE_DIR}/tools/*.h)
set(offences)
foreach(file ${files})
  if(file MATCHES "^src/platform/[^/]+/" OR file IN_LIST KORMIX_SYSTEM_HEADER_EXCEPTIONS)
    continue()
  endif()
  file(STRINGS ${KORMIX_SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    if(header MATCHES "^(CLI|nlohmann)/" OR NOT header MATCHES "[./]")
      continue()
    endif()
    list(APPEND offences "  ${file}: <${header}>")
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "System headers belong in src/platform/NAME/ alone "
                      "(cmake/system_headers.cmake):\n${text}")
endif()
