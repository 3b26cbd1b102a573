# cmake -DPROGRAM=<file> -P check_no_gui.cmake: fails when the program's ldd lists Qt Gui or Qt Widgets,
# or when ldd does not show Qt Core at all (then the check would prove nothing).
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
if(NOT libraries MATCHES "libQt6Core")
    message(FATAL_ERROR "ldd ${PROGRAM} lists no libQt6Core:\n${libraries}")
endif()
if(libraries MATCHES "libQt6(Gui|Widgets)[^ ]*")
    message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_0}:\n${libraries}")
endif()
message(STATUS "${PROGRAM}: no Qt Gui, no Qt Widgets")
