# The compiler and linker flags Debian builds its packages with, all of its
# hardening included (dpkg-buildflags, DEB_BUILD_MAINT_OPTIONS=hardening=+all):
# a strong stack protector, _FORTIFY_SOURCE, format checks, -z relro -z now.
# Older dpkg versions leave out stack-clash protection and CET, and leave PIE
# to the compiler's default; those are added here when the compiler has them,
# so that every release carries the same set. Included at the top level after
# project(), so every target and every configure check sees the flags.
#
# The flags go before CMAKE_<LANG>_FLAGS_<CONFIG>: a release keeps its own
# optimisation level (-O3 comes after the distribution's -O2).

option(PNGB64_DISTRIBUTION_FLAGS "Build with the distribution's hardened flags (dpkg-buildflags)" OFF)
if(NOT PNGB64_DISTRIBUTION_FLAGS)
    return()
endif()

find_program(PNGB64_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT PNGB64_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags not found (package dpkg-dev); "
        "configure with -DPNGB64_DISTRIBUTION_FLAGS=OFF to build without the distribution's flags")
endif()

function(pngb64_dpkg_buildflag name out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${PNGB64_DPKG_BUILDFLAGS} --get ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

pngb64_dpkg_buildflag(CPPFLAGS pngb64_cppflags)
pngb64_dpkg_buildflag(CFLAGS pngb64_cflags)
pngb64_dpkg_buildflag(CXXFLAGS pngb64_cxxflags)
pngb64_dpkg_buildflag(LDFLAGS pngb64_ldflags)

include(CheckCXXCompilerFlag)
set(pngb64_extra_flags "")
foreach(flag -fstack-clash-protection -fcf-protection)
    string(FIND " ${pngb64_cxxflags} " " ${flag}" found)
    if(found EQUAL -1)
        string(MAKE_C_IDENTIFIER "PNGB64_HAVE${flag}" have)
        check_cxx_compiler_flag(${flag} ${have})
        if(${have})
            string(APPEND pngb64_extra_flags " ${flag}")
        endif()
    endif()
endforeach()

set(CMAKE_C_FLAGS "${pngb64_cppflags} ${pngb64_cflags}${pngb64_extra_flags} ${CMAKE_C_FLAGS}")
set(CMAKE_CXX_FLAGS "${pngb64_cppflags} ${pngb64_cxxflags}${pngb64_extra_flags} ${CMAKE_CXX_FLAGS}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "${pngb64_ldflags} ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()

# Position-independent executables whatever the compiler's default.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

message(STATUS "Distribution flags: ${pngb64_cppflags} ${pngb64_cxxflags}${pngb64_extra_flags}; "
    "linker: ${pngb64_ldflags}")
