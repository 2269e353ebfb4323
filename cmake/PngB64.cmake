# Shared build helpers: one warning set for every target, and one way to
# declare a GoogleTest executable.

function(pngb64_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
        $<$<BOOL:${PNGB64_WERROR}>:-Werror>)
endfunction()

option(PNGB64_WERROR "Treat warnings as errors" OFF)

# pngb64_test(<name> SOURCES ... LIBS ...)
# Window tests need no display: CTest runs every test on Qt's offscreen platform.
function(pngb64_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET GTest::gtest)
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pngb64_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    pngb64_warnings(${name})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PNGB64_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# pngb64_fuzz_target(<name> SOURCES ... LIBS ... SEEDS <dir>...)
# Builds a libFuzzer executable and records it, with its seed folders, in
# fuzz-targets.txt so that .ci/fuzz can run every target for a bounded time.
function(pngb64_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    string(REPLACE ";" " " seeds "${ARG_SEEDS}")
    set_property(GLOBAL APPEND PROPERTY PNGB64_FUZZ_LINES "$<TARGET_FILE:${name}> ${seeds}")
    # file(GENERATE) may name an output only once, so the list is written
    # after the whole project is configured, with every target in it.
    get_property(scheduled GLOBAL PROPERTY PNGB64_FUZZ_LIST_SCHEDULED)
    if(NOT scheduled)
        set_property(GLOBAL PROPERTY PNGB64_FUZZ_LIST_SCHEDULED TRUE)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pngb64_write_fuzz_list)
    endif()
endfunction()

function(pngb64_write_fuzz_list)
    get_property(lines GLOBAL PROPERTY PNGB64_FUZZ_LINES)
    string(REPLACE ";" "\n" text "${lines}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${text}\n")
endfunction()
