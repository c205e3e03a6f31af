# Helpers for the shapes that repeat across the tree.

# suite_add_qt_test(<name>
#     SOURCES <files...>
#     [LIBRARIES <targets...>]
#     [WORKER]               starts Kelpie or the office kit: runs alone, with its own TMPDIR and HOME
#     [GUI]                  needs a platform plugin: runs on "offscreen"
#     [TIMEOUT <seconds>]
#     [ENVIRONMENT <VAR=value...>]
#     [ARGS <arguments...>])
#
# Builds one Qt Test executable and registers it with CTest.
function(suite_add_qt_test name)
    cmake_parse_arguments(ARG "WORKER;GUI" "TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})

    set(env ${ARG_ENVIRONMENT})
    if(ARG_GUI)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    if(ARG_WORKER)
        # Shared-memory keys and the office profile are per user and machine wide,
        # so every such test gets a home and a temporary folder of its own and runs alone.
        set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}.scratch)
        file(MAKE_DIRECTORY ${scratch}/home ${scratch}/tmp)
        list(APPEND env HOME=${scratch}/home TMPDIR=${scratch}/tmp)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK office-worker)
    endif()
    if(env)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    endif()
    if(ARG_TIMEOUT)
        # The sanitizer builds run slower (cmake/Sanitizers.cmake); the factor is 1 otherwise.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${SUITE_TIME_FACTOR}")
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()
