# Shared build helpers: one warning set for every target, and one way to
# declare a GoogleTest executable.

function(pngb64_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
        $<$<BOOL:${PNGB64_WERROR}>:-Werror>)
endfunction()

option(PNGB64_WERROR "Treat warnings as errors" OFF)

# pngb64_test(<name> SOURCES ... LIBS ... [RESOURCE_LOCK <name>])
# Window tests need no display: CTest runs every test on Qt's offscreen platform.
function(pngb64_test name)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
    set(ARG_RESOURCE_LOCK_PROPERTY "")
    if(ARG_RESOURCE_LOCK)
        set(ARG_RESOURCE_LOCK_PROPERTY RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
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
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PNGB64_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        ${ARG_RESOURCE_LOCK_PROPERTY})
endfunction()

# pngb64_fuzz_target(<name> SOURCES ... LIBS ... [SEEDS <dir>...] [CORPUS <dir>]
#                    [DICT <file>] [MALLOC_LIMIT_MB <n>] [ARGS <libFuzzer option>...]
#                    [REPLAY <file or dir>...])
# With the fuzz preset: a libFuzzer executable, recorded with its corpus,
# seeds, dictionary, memory ceiling and options in fuzz-targets.txt so that
# .ci/fuzz can run every target for a bounded time. In builds with tests: a
# <name>_replay program (fuzz/ReplayMain.cpp) and a test that runs the entry
# point over the corpus and the REPLAY inputs.
function(pngb64_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS;DICT;MALLOC_LIMIT_MB" "SOURCES;LIBS;SEEDS;ARGS;REPLAY" ${ARGN})
    if(NOT ARG_MALLOC_LIMIT_MB)
        set(ARG_MALLOC_LIMIT_MB 2048)
    endif()
    if(PNGB64_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        set(options -malloc_limit_mb=${ARG_MALLOC_LIMIT_MB} ${ARG_ARGS})
        if(ARG_DICT)
            list(APPEND options -dict=${ARG_DICT})
        endif()
        string(REPLACE ";" "," options "${options}")
        string(REPLACE ";" " " seeds "${ARG_SEEDS}")
        set(corpus "${ARG_CORPUS}")
        if(NOT corpus)
            set(corpus "-")
        endif()
        # One line a target: executable, options (comma-separated), corpus, seed folders.
        set_property(GLOBAL APPEND PROPERTY PNGB64_FUZZ_LINES
            "$<TARGET_FILE:${name}> ${options} ${corpus} ${seeds}")
        # file(GENERATE) may name an output only once, so the list is written
        # after the whole project is configured, with every target in it.
        get_property(scheduled GLOBAL PROPERTY PNGB64_FUZZ_LIST_SCHEDULED)
        if(NOT scheduled)
            set_property(GLOBAL PROPERTY PNGB64_FUZZ_LIST_SCHEDULED TRUE)
            cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pngb64_write_fuzz_list)
        endif()
    elseif(PNGB64_TESTS AND NOT WIN32 AND (ARG_CORPUS OR ARG_REPLAY))
        add_executable(${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp ${ARG_SOURCES})
        target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
        pngb64_warnings(${name}_replay)
        add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS} ${ARG_REPLAY})
        set_tests_properties(${name}_replay PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "fuzz-replay")
    endif()
endfunction()

function(pngb64_write_fuzz_list)
    get_property(lines GLOBAL PROPERTY PNGB64_FUZZ_LINES)
    string(REPLACE ";" "\n" text "${lines}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${text}\n")
endfunction()
