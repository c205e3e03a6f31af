# Helpers for the shapes that repeat across the tree.

# Runs a worker test with a short temporary folder of its own (see the script).
set(SUITE_SCRATCH_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/with-scratch.sh)
# Every worker started during a test run appends its process id here (the worker's
# KELPIE_PID_LOG), so that the run's last test can tell what dead workers left behind.
set(SUITE_WORKER_PID_LOG ${PROJECT_BINARY_DIR}/worker-pids.log)
# Runs a command with folders of its own choosing shown under /usr/share (see the script).
set(SUITE_USR_SHARE_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/with-usr-share.sh)

# suite_add_qt_test(<name>
#     SOURCES <files...> | PROGRAM <target>
#     [LIBRARIES <targets...>]
#     [WORKER]               starts Kelpie or the office kit: runs alone, with a HOME of its own
#                            and a private TMPDIR right under /tmp, removed afterwards
#     [GUI]                  needs a platform plugin: runs on "offscreen"
#     [TIMEOUT <seconds>]    multiplied by SUITE_TIME_FACTOR (the sanitizer builds)
#     [ENVIRONMENT <VAR=value...>]
#     [ARGS <arguments...>]
#     [SUITE_END])           runs after every other test of the run (see below)
#
# Builds one Qt Test executable from SOURCES and registers it with CTest; with PROGRAM the test
# runs that program target instead (a tool's smoke run). Every test belongs to the fixture
# "suite-run": its setup starts the workers' process-id log afresh, and the SUITE_END test,
# its cleanup, runs once all the others are done, with --parallel too.
function(suite_add_qt_test name)
    cmake_parse_arguments(ARG "WORKER;GUI;SUITE_END" "TIMEOUT;PROGRAM"
        "SOURCES;LIBRARIES;ENVIRONMENT;ARGS" ${ARGN})
    if(ARG_PROGRAM)
        set(program $<TARGET_FILE:${ARG_PROGRAM}>)
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBRARIES})
        set(program $<TARGET_FILE:${name}>)
    endif()

    set(env ${ARG_ENVIRONMENT} KELPIE_PID_LOG=${SUITE_WORKER_PID_LOG})
    if(ARG_GUI)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    if(ARG_WORKER)
        # Shared-memory keys and the office profile are per user and machine wide, so every
        # such test gets a home and a temporary folder of its own and runs alone. The home
        # stays in the build tree, where the office's profile is kept from run to run; the
        # temporary folder, which holds the worker's socket, is made short by the launcher.
        set(home ${CMAKE_CURRENT_BINARY_DIR}/${name}.home)
        file(MAKE_DIRECTORY ${home})
        list(APPEND env HOME=${home})
        add_test(NAME ${name} COMMAND ${SUITE_SCRATCH_LAUNCHER} ${program} ${ARG_ARGS})
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK office-worker)
    else()
        add_test(NAME ${name} COMMAND ${program} ${ARG_ARGS})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(ARG_SUITE_END)
        set_tests_properties(${name} PROPERTIES FIXTURES_CLEANUP suite-run)
    else()
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED suite-run)
    endif()
    if(ARG_TIMEOUT)
        # The sanitizer builds run slower (cmake/Sanitizers.cmake); the factor is 1 otherwise.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${SUITE_TIME_FACTOR}")
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()

# The setup of the fixture "suite-run": a run's log of worker process ids starts empty.
function(suite_add_run_start)
    add_test(NAME suite_run_start COMMAND ${CMAKE_COMMAND} -E rm -f ${SUITE_WORKER_PID_LOG})
    set_tests_properties(suite_run_start PROPERTIES FIXTURES_SETUP suite-run)
endfunction()
