# For a cross toolchain: the header-only packages fit every target, but the build machine keeps
# its copies beside its own C headers, which must not come into a cross build. A prefix that
# holds those packages alone is searched as a further root; when the one named is empty, it is
# made from the installed copies.
if(KORMIX_HEADER_ONLY_PREFIX)
  if(NOT EXISTS ${KORMIX_HEADER_ONLY_PREFIX}/share/cmake/CLI11
     OR NOT EXISTS ${KORMIX_HEADER_ONLY_PREFIX}/share/cmake/nlohmann_json)
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/header-only-prefix.sh ${KORMIX_HEADER_ONLY_PREFIX})
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${KORMIX_HEADER_ONLY_PREFIX})
endif()
