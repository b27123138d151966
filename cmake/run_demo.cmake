# The demo target's last step: runs the installer in the demo folder on this terminal and says
# how it ended. A fatal stop is one of the dialogue's outcomes, told by the installer's own
# message, so it ends the demo without failing the build; only an installer that could not run
# to an end does.
#   cmake -DINSTALLER=PROGRAM -DDEMO_DIR=FOLDER -P run_demo.cmake
execute_process(COMMAND ${INSTALLER} WORKING_DIRECTORY ${DEMO_DIR} RESULT_VARIABLE status)
if(status STREQUAL "0")
  message("\nkormix-install completed (exit status 0); the driver is in ${DEMO_DIR}")
elseif(status MATCHES "^[0-9]+$")
  message("\nkormix-install stopped (exit status ${status})")
else()
  message(FATAL_ERROR "kormix-install did not run to an end: ${status}")
endif()
