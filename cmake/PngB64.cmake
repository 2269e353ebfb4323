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
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pngb64_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    pngb64_warnings(${name})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PNGB64_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
