cmake_minimum_required(VERSION 3.25)
# Fails when PROGRAM needs a Qt library beyond Core, Network and Sql (Widgets,
# Gui, the browser engine): what a command-line program links must stay
# that small. Run as
#   cmake -DPROGRAM=<executable> -P corelinks.cmake
if(NOT PROGRAM)
    message(FATAL_ERROR "core links: PROGRAM is not set")
endif()
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE libraries ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "core links: ldd ${PROGRAM} failed: ${err}")
endif()
string(REGEX MATCHALL "libQt6[A-Za-z]+" qt "${libraries}")
list(REMOVE_DUPLICATES qt)
set(extra ${qt})
list(REMOVE_ITEM extra libQt6Core libQt6Network libQt6Sql)
if(extra)
    message(FATAL_ERROR "core links: ${PROGRAM} needs ${extra}")
endif()
message(STATUS "core links: ${qt}")
