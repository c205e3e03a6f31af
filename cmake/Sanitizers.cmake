# Sanitizer builds of the whole tree.
#
#   -DSUITE_ASAN=ON   AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#   -DSUITE_TSAN=ON   ThreadSanitizer
#
# Every target is compiled and linked with the runtime; Qt and the office kit stay as the
# distribution ships them. A finding ends the process with a failure, so it fails its test.
#
# The runtime options reach every test through CTest's own environment (a file CTest reads
# before it starts any test), so programs a test starts (the worker, the applications, the
# helpers) inherit them as well, whichever way the test was added. The same options are
# written to <build>/sanitizer.env for running a program by hand:
#     env $(cat build-asan/sanitizer.env) build-asan/bin/Kelpie doc.odt socket
#
# SUITE_TIME_FACTOR is set for the tests of these builds only: a test whose own time budget
# cannot hold under the slowdown multiplies its budget by it. CTest time-outs are scaled by it
# in suite_add_qt_test.

option(SUITE_ASAN "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SUITE_TSAN "Build everything with ThreadSanitizer" OFF)

set(SUITE_TIME_FACTOR 1)
set(SUITE_SANITIZER_ENVIRONMENT "")

if(SUITE_ASAN AND SUITE_TSAN)
    message(FATAL_ERROR "SUITE_ASAN and SUITE_TSAN cannot be combined: build them apart")
endif()
if(NOT SUITE_ASAN AND NOT SUITE_TSAN)
    return()
endif()

set(suite_supp_dir ${PROJECT_SOURCE_DIR}/sanitizers)
# Frames through uninstrumented code are only found with frame pointers.
set(common_flags -fno-omit-frame-pointer -fno-optimize-sibling-calls)

if(SUITE_ASAN)
    set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    set(SUITE_TIME_FACTOR 3)
    # Leaks are checked when a process exits normally; the worker leaves with _Exit and is
    # checked by its findings only.
    set(SUITE_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:suppressions=${suite_supp_dir}/asan.supp"
        "LSAN_OPTIONS=suppressions=${suite_supp_dir}/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${suite_supp_dir}/ubsan.supp")
elseif(SUITE_TSAN)
    set(sanitizer_flags -fsanitize=thread)
    set(SUITE_TIME_FACTOR 5)
    # Our calls to QMutex and QWaitCondition, told to TSan (see the source). Built here, before
    # any target, so that every program links it ahead of QtCore and its symbols win.
    set(locks_source ${suite_supp_dir}/tsanqtlocks.cpp)
    set(locks_library ${CMAKE_BINARY_DIR}/sanitizers/libtsanqtlocks.so)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sanitizers)
    get_target_property(qt_core_includes Qt5::Core INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(qt_core_library Qt5::Core LOCATION)
    list(TRANSFORM qt_core_includes PREPEND -I)
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O1 -g -fPIC -shared -fsanitize=thread
            ${qt_core_includes} ${locks_source} -o ${locks_library} ${qt_core_library} -ldl
        RESULT_VARIABLE locks_failed)
    if(locks_failed)
        message(FATAL_ERROR "Cannot build ${locks_library}")
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${locks_source})
    string(APPEND CMAKE_EXE_LINKER_FLAGS
        " -Wl,--no-as-needed ${locks_library} -Wl,--as-needed -Wl,-rpath,${CMAKE_BINARY_DIR}/sanitizers")
    set(SUITE_SANITIZER_ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=7:report_signal_unsafe=0:suppressions=${suite_supp_dir}/tsan.supp")
endif()

add_compile_options(${sanitizer_flags} ${common_flags})
add_link_options(${sanitizer_flags})

list(APPEND SUITE_SANITIZER_ENVIRONMENT "SUITE_TIME_FACTOR=${SUITE_TIME_FACTOR}"
    # Qt Test's own watchdog per test function, 300 s by default.
    "QTEST_FUNCTION_TIMEOUT=${SUITE_TIME_FACTOR}00000")

# CTest reads this file before it runs a test; what it puts in the environment every test and
# every program a test starts inherits.
set(env_file ${CMAKE_BINARY_DIR}/sanitizer-environment.cmake)
set(env_lines "")
set(plain_lines "")
foreach(entry IN LISTS SUITE_SANITIZER_ENVIRONMENT)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR value_start "${eq} + 1")
    string(SUBSTRING "${entry}" ${value_start} -1 value)
    string(APPEND env_lines "set(ENV{${name}} \"${value}\")\n")
    string(APPEND plain_lines "${entry}\n")
endforeach()
file(WRITE ${env_file} "${env_lines}")
file(WRITE ${CMAKE_BINARY_DIR}/sanitizer.env "${plain_lines}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})

string(REPLACE ";" " " flags_text "${sanitizer_flags}")
message(STATUS "Sanitizers: ${flags_text} (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}), "
    "time factor ${SUITE_TIME_FACTOR}")
