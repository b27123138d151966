# Cross-builds the Windows executables with MinGW-w64 (the POSIX thread model, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# Header-only packages fit every target, but the build machine keeps its copies beside its own C
# headers, which must not come into this build. A prefix that holds those packages alone is
# searched as a second root; when the one named is empty, it is made from the installed copies.
if(KORMIX_HEADER_ONLY_PREFIX)
  if(NOT EXISTS ${KORMIX_HEADER_ONLY_PREFIX}/share/cmake/CLI11
     OR NOT EXISTS ${KORMIX_HEADER_ONLY_PREFIX}/share/cmake/nlohmann_json)
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/header-only-prefix.sh ${KORMIX_HEADER_ONLY_PREFIX})
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${KORMIX_HEADER_ONLY_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts the .exe files through Wine.
find_program(KORMIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KORMIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORMIX_WINE})
endif()
