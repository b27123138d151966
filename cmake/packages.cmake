# The libraries the programs are built with, found through their own CMake packages, so that any
# prefix works (a system's, Homebrew's, vcpkg's, or a folder named in CMAKE_PREFIX_PATH). One that
# is missing stops the configure step at once, naming the package that brings it.
#
#   kormix_require_package(NAME VERSION DEBIAN FEDORA HOMEBREW VCPKG)
macro(kormix_require_package name version debian fedora homebrew vcpkg)
  find_package(${name} ${version} CONFIG QUIET)
  if(NOT ${name}_FOUND)
    if(CMAKE_CROSSCOMPILING)
      set(_kormix_where "\nA cross build looks only in its toolchain's search path and in a prefix that "
                        "holds the header-only packages alone, named in KORMIX_HEADER_ONLY_PREFIX "
                        "(tools/header-only-prefix.sh makes one from the installed copies).")
    else()
      set(_kormix_where "\nOr give the folder it is installed in: cmake -DCMAKE_PREFIX_PATH=FOLDER ...")
    endif()
    message(FATAL_ERROR
      "${name} ${version} or later was not found; it comes in these packages:\n"
      "  Debian, Ubuntu: apt-get install ${debian}\n"
      "  Fedora:         dnf install ${fedora}\n"
      "  Homebrew:       brew install ${homebrew}\n"
      "  vcpkg:          vcpkg install ${vcpkg}"
      ${_kormix_where})
  endif()
endmacro()

kormix_require_package(CLI11 2 libcli11-dev cli11-devel cli11 cli11)
kormix_require_package(nlohmann_json 3 nlohmann-json3-dev json-devel nlohmann-json nlohmann-json)
