# The web build: Debian's emscripten toolchain, and the header-only packages from a prefix that
# holds them alone, since the toolchain searches only its own sysroot and /usr/include would
# bring the build machine's C headers in.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/header_only_prefix.cmake)
