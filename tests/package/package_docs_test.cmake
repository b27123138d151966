# The package's changelog made from a small CHANGELOG.md: every release, newest first, items
# wrapped within 80 columns with their semicolons, the right weekdays, [Unreleased] at the top
# left out; and a changelog whose newest release is not the project's version, or with
# [Unreleased] below a release, refused.
#   cmake -DSCRIPT=cmake/package_docs.cmake -DFIXTURES=tests/package -DOUT=DIR -P this
set(args -DCHANGELOG=${FIXTURES}/CHANGELOG.md -DLICENSE=${FIXTURES}/../../LICENSE
         -DPACKAGE=kormix-install "-DMAINTAINER=A Maintainer <someone@example.org>" -DOUT=${OUT})
file(MAKE_DIRECTORY ${OUT})

execute_process(COMMAND ${CMAKE_COMMAND} ${args} -DVERSION=1.1.0 -P ${SCRIPT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture's changelog was refused")
endif()
file(READ ${OUT}/changelog made)
file(READ ${FIXTURES}/changelog.expected expected)
if(NOT made STREQUAL expected)
  message(FATAL_ERROR "made:\n${made}\nexpected:\n${expected}")
endif()
file(READ ${OUT}/copyright copyright)
if(NOT copyright MATCHES "Copyright: 2026 The kormix-install developers\nLicense: MIT\n"
   OR NOT copyright MATCHES "\n \\.\n THE SOFTWARE IS PROVIDED")
  message(FATAL_ERROR "copyright:\n${copyright}")
endif()

file(REMOVE ${OUT}/changelog)
execute_process(COMMAND ${CMAKE_COMMAND} ${args} -DVERSION=1.2.0 -P ${SCRIPT}
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(status EQUAL 0 OR NOT error MATCHES "newest release is 1.1.0" OR EXISTS ${OUT}/changelog)
  message(FATAL_ERROR "a version without its changelog entry was taken: ${error}")
endif()

# [Unreleased] below a release would put changes in the wrong one.
file(READ ${FIXTURES}/CHANGELOG.md fixture)
string(REPLACE "## [1.0.0]" "## [Unreleased]\n\n- Late.\n\n## [1.0.0]" misplaced "${fixture}")
file(WRITE ${OUT}/misplaced.md "${misplaced}")
execute_process(COMMAND ${CMAKE_COMMAND} ${args} -DCHANGELOG=${OUT}/misplaced.md -DVERSION=1.1.0
                        -P ${SCRIPT} RESULT_VARIABLE status ERROR_VARIABLE error)
# CMake wraps the message at its own width, wherever the folder's name puts the breaks.
string(REGEX REPLACE "[ \n]+" " " error "${error}")
if(status EQUAL 0 OR NOT error MATCHES "comes before every release, not after 1.1.0"
   OR EXISTS ${OUT}/changelog)
  message(FATAL_ERROR "an [Unreleased] section below a release was taken: ${error}")
endif()
