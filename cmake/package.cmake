# What an installation holds besides the programs (the manual pages, gzipped where gzip is at
# hand, the copyright and the changelog made from LICENSE and CHANGELOG.md), and the Debian
# package made of it all: cpack -G DEB in the build folder (tools/release/make-release.sh).
set(KORMIX_PACKAGE kormix-install)
set(KORMIX_MAINTAINER "The kormix-install developers <devel@kormix-install.invalid>"
    CACHE STRING "The package's maintainer, as a name and a mail address")
set(KORMIX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KORMIX_PACKAGE})
set(KORMIX_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package)
find_program(KORMIX_GZIP gzip)

# A build for a release (SOURCE_DATE_EPOCH set, as tools/release/make-release.sh sets it to the
# commit's time) dates the manual pages it installs from that time; any other keeps their own
# date. Taken when configuring, so that a new date is a new command and the pages are made again.
set(KORMIX_MAN_DATE "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP KORMIX_MAN_DATE "%Y-%m-%d" UTC)
endif()
# gzip -n: no name or time in the header, so the same page gives the same bytes.
set(KORMIX_MAN_PAGES "")
foreach(page kormix-install.1 kormix-install-sim.1 kormix-make-sample.1)
  set(made ${KORMIX_PACKAGE_FILES}/man1/${page})
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/man/${page} -DOUT=${made}
            -DDATE=${KORMIX_MAN_DATE} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.cmake
    VERBATIM)
  if(KORMIX_GZIP)
    add_custom_command(OUTPUT ${made}.gz
      COMMAND ${KORMIX_GZIP} -9nkf ${made}
      DEPENDS ${made}
      VERBATIM)
    list(APPEND KORMIX_MAN_PAGES ${made}.gz)
  else()
    list(APPEND KORMIX_MAN_PAGES ${made})
  endif()
endforeach()

set(KORMIX_CHANGELOG ${KORMIX_PACKAGE_FILES}/changelog)
set(KORMIX_GZIP_CHANGELOG "")
if(KORMIX_GZIP)
  set(KORMIX_GZIP_CHANGELOG COMMAND ${KORMIX_GZIP} -9nf ${KORMIX_CHANGELOG})
  set(KORMIX_CHANGELOG ${KORMIX_CHANGELOG}.gz)
endif()
add_custom_command(OUTPUT ${KORMIX_CHANGELOG} ${KORMIX_PACKAGE_FILES}/copyright
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
          -DLICENSE=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE -DVERSION=${PROJECT_VERSION}
          -DPACKAGE=${KORMIX_PACKAGE} -DMAINTAINER=${KORMIX_MAINTAINER}
          -DOUT=${KORMIX_PACKAGE_FILES} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_docs.cmake
  ${KORMIX_GZIP_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_docs.cmake
  VERBATIM)
# Built with everything, so that a version without its changelog entry stops the build.
add_custom_target(package_files ALL
  DEPENDS ${KORMIX_MAN_PAGES} ${KORMIX_CHANGELOG} ${KORMIX_PACKAGE_FILES}/copyright)

# With KORMIX_NOTICES, the copyright file names what the programs hold from other projects, as
# their links found it, each with its holders and licence from its Debian package.
set(KORMIX_COPYRIGHT ${KORMIX_PACKAGE_FILES}/copyright)
if(KORMIX_NOTICES)
  set(KORMIX_COPYRIGHT ${KORMIX_PACKAGE_FILES}/notices/copyright)
  add_custom_command(OUTPUT ${KORMIX_COPYRIGHT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORMIX_PACKAGE_FILES}/notices
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/release/notices.sh debian ${CMAKE_CURRENT_BINARY_DIR}
            ${KORMIX_PACKAGE_FILES}/copyright ${KORMIX_COPYRIGHT} $<TARGET_FILE_NAME:kormix-install>
            $<TARGET_FILE_NAME:kormix-install-sim> $<TARGET_FILE_NAME:kormix-make-sample>
    DEPENDS ${KORMIX_PACKAGE_FILES}/copyright ${CMAKE_CURRENT_SOURCE_DIR}/tools/release/notices.sh
            kormix-install kormix-install-sim kormix-make-sample
    VERBATIM)
  add_custom_target(package_notices ALL DEPENDS ${KORMIX_COPYRIGHT})
endif()

# The README of an installed copy (the repository's own speaks of a source tree).
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/tools/release/README-installed.md
               ${KORMIX_PACKAGE_FILES}/README.md @ONLY)

install(FILES ${KORMIX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KORMIX_CHANGELOG} ${KORMIX_COPYRIGHT} ${KORMIX_PACKAGE_FILES}/README.md
        DESTINATION ${KORMIX_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KORMIX_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The kormix-install developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure the KORMIX display driver for DOS")
set(CPACK_PACKAGE_DESCRIPTION
  "kormix-install configures a KORMIX display driver file (a DOS .COM program)
through a fixed dialogue: the interrupt vector, the display and rendering
resolutions, the colour model, the command prompt lines, the screen colours,
the palette and the drawing colours. It writes the settings back into the
same file, and can show them, answer questions by name, make a backup and
run dry.
.
kormix-install-sim runs the same dialogue on a simulated PC, with a resident
copy of the driver in a memory image.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORMIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qcow2 and dynamic VHD images are served by qemu-nbd (kormix-disk-server starts it through
# libnbd, which the shared library dependencies bring).
if(TARGET kormix-disk-server)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS qemu-utils)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packages)
include(CPack)
