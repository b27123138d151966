# Checks that src/platform/platform_contract.h tells the truth about the platform folder the build
# compiles: each item it lists is defined by the folder's library (kormix_platform) and declared
# in the header named beside it, and everything that the rest of the program (the other
# libraries, the simulator's, the programs' own files) takes from that library is an item. Read
# by nm from what the build made, so it holds for the platform as it is, whatever its sources say.
#
# Included by the top CMakeLists.txt, it adds the check to every build; run by that check as
#   cmake -DKORMIX_NM=<nm> -DKORMIX_SOURCE_DIR=<the repository> -DKORMIX_INPUTS=<file> -P cmake/platform_contract.cmake
# where the file names the platform library on its first line and the rest, one a line, after it.

cmake_minimum_required(VERSION 3.20)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(EMSCRIPTEN)
    # The web build's objects are WebAssembly, which only the toolchain's own nm reads.
    find_program(KORMIX_CONTRACT_NM NAMES emnm llvm-nm REQUIRED)
  else()
    set(KORMIX_CONTRACT_NM ${CMAKE_NM})
  endif()
  set(kormix_contract_targets kormix_console kormix_image kormix_memory kormix_dialogue
      kormix_driver_file kormix_modes kormix_resident kormix_colors kormix_settings kormix_run)
  set(kormix_contract_files)
  foreach(target ${kormix_contract_targets} kormix_sim)
    if(TARGET ${target})
      string(APPEND kormix_contract_files "$<TARGET_FILE:${target}>\n")
      list(APPEND kormix_contract_depends ${target})
    endif()
  endforeach()
  foreach(program kormix-install kormix-install-sim)
    if(TARGET ${program})
      string(APPEND kormix_contract_files "$<JOIN:$<TARGET_OBJECTS:${program}>,\n>\n")
      list(APPEND kormix_contract_depends ${program})
    endif()
  endforeach()
  set(kormix_contract_inputs ${CMAKE_BINARY_DIR}/platform_contract_inputs.txt)
  file(GENERATE OUTPUT ${kormix_contract_inputs}
       CONTENT "$<TARGET_FILE:kormix_platform>\n${kormix_contract_files}")
  add_custom_target(kormix_platform_contract ALL
    COMMAND ${CMAKE_COMMAND} -DKORMIX_NM=${KORMIX_CONTRACT_NM}
            -DKORMIX_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DKORMIX_INPUTS=${kormix_contract_inputs}
            -P ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "The platform defines what platform_contract.h lists, and the rest needs nothing else"
    VERBATIM)
  add_dependencies(kormix_platform_contract kormix_platform ${kormix_contract_depends})
  return()
endif()

# The functions of namespace kormix that `nm` lists in `files` with `options`, by name (without
# the namespace and the parameters, which some toolchains spell differently).
function(kormix_symbols out options)
  execute_process(COMMAND ${KORMIX_NM} -C ${options} ${ARGN}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE problems RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "platform contract: ${KORMIX_NM} failed: ${problems}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(names)
  foreach(line ${lines})
    if(line MATCHES " [A-Za-z] kormix::([A-Za-z_][A-Za-z0-9_:]*)(\\[abi:[a-z0-9]+\\])?\\(")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

file(STRINGS ${KORMIX_INPUTS} inputs)
list(POP_FRONT inputs platform)
kormix_symbols(defined "--defined-only;--extern-only" ${platform})
kormix_symbols(wanted "--undefined-only" ${inputs})

set(contract_header ${KORMIX_SOURCE_DIR}/src/platform/platform_contract.h)
file(STRINGS ${contract_header} lines REGEX "^//   [A-Za-z_]")
set(listed)
set(problems)
foreach(line ${lines})
  if(NOT line MATCHES "^//   ([A-Za-z_][A-Za-z0-9_:]*) +([^ ]+\\.h)")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(header ${CMAKE_MATCH_2})
  list(APPEND listed ${name})
  if(NOT header MATCHES "/")
    set(header platform/${header})
  endif()
  string(REGEX REPLACE ".*::" "" last_part ${name})
  file(READ ${KORMIX_SOURCE_DIR}/src/${header} declarations)
  if(NOT declarations MATCHES "[ *&:]${last_part}\\(")
    list(APPEND problems "  ${name}: not declared in ${header}")
  endif()
  if(NOT name IN_LIST defined)
    list(APPEND problems "  ${name}: listed, but the platform's library does not define it")
  endif()
endforeach()
foreach(name ${wanted})
  if(name IN_LIST defined AND NOT name IN_LIST listed)
    list(APPEND problems "  ${name}: taken from the platform's library, but not listed")
  endif()
endforeach()
if(NOT listed)
  list(APPEND problems "  no item read from ${contract_header}")
endif()
if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "src/platform/platform_contract.h does not tell what the platform defines "
                      "(cmake/platform_contract.cmake):\n${text}")
endif()
