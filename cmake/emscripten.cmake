# The web build: Debian's emscripten toolchain, and the header-only packages from a prefix that
# holds them alone, since the toolchain searches only its own sysroot and /usr/include would
# bring the build machine's C headers in.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(KORMIX_HEADER_ONLY_PREFIX)
  if(NOT EXISTS ${KORMIX_HEADER_ONLY_PREFIX}/share/cmake/CLI11
     OR NOT EXISTS ${KORMIX_HEADER_ONLY_PREFIX}/share/cmake/nlohmann_json)
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/header-only-prefix.sh ${KORMIX_HEADER_ONLY_PREFIX})
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${KORMIX_HEADER_ONLY_PREFIX})
endif()
