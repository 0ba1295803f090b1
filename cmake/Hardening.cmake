# The program is hardened as Debian hardens a package that takes input from the desktop: the
# compiler and linker flags that Debian 12's dpkg-buildflags gives under
# DEB_BUILD_MAINT_OPTIONS=hardening=+all (a stack protector, fortified libc calls, format
# string checks, read-only relocations bound at start), and the two that Debian 13 and Fedora
# add by default: stack clash protection and control-flow protection (CET). Where
# dpkg-buildflags is not installed, Debian 12's flags are written out below. The sanitizer
# builds keep their own instrumentation, which the fortified calls would get in the way of.
#
# Only the hardening flags are taken: the optimisation and debug flags (-g -O2) stay the build
# type's, and the file name maps stay the project's own (CMakeLists.txt), which name this build's
# folders where dpkg-buildflags would name the folder it was run in.

option(ZORBEL_HARDENING "Build with Debian's hardening flags (never in sanitizer builds)" ON)

# Debian 12's dpkg-buildflags under hardening=+all, for amd64 and every other release
# architecture (PIE is GCC's default there, so it adds no flag for it).
set(ZORBEL_DEBIAN12_CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2")
set(ZORBEL_DEBIAN12_CXXFLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
set(ZORBEL_DEBIAN12_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
# What Debian 13 adds; each only where the compiler knows it (-fcf-protection is x86's).
set(ZORBEL_NEXT_HARDENING_FLAGS -fstack-clash-protection -fcf-protection)
# The linker marks a program as built for control-flow protection (IBT, SHSTK) only when each
# object it links is so marked, and Debian 12's C start files (Scrt1.o, crti.o, crtn.o of
# libc6-dev) are not, though they neither jump indirectly into the program nor touch return
# addresses: where all of the program's own code is built with -fcf-protection, the mark is
# asked for. (Only a C library that enables the protections reads it, and it turns them off
# for the whole process when any library loaded is not marked.)
set(ZORBEL_CET_LINK_FLAGS -Wl,-z,ibt -Wl,-z,shstk)

# Sets VARIABLE to dpkg-buildflags' value of FLAG (CPPFLAGS, CXXFLAGS or LDFLAGS) without the
# flags that are not hardening's, or to FALLBACK without dpkg-buildflags.
function(zorbel_debian_flags flag fallback variable)
    if(ZORBEL_DPKG_BUILDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
                "DEB_${flag}_MAINT_STRIP=-g -O2"
                ${ZORBEL_DPKG_BUILDFLAGS} --get ${flag}
            OUTPUT_VARIABLE value RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed (status ${status})")
        endif()
    else()
        set(value "${fallback}")
    endif()
    separate_arguments(value UNIX_COMMAND "${value}")
    set(${variable} ${value} PARENT_SCOPE)
endfunction()

if(ZORBEL_HARDENING AND ZORBEL_SANITIZE STREQUAL "")
    find_program(ZORBEL_DPKG_BUILDFLAGS dpkg-buildflags)
    zorbel_debian_flags(CPPFLAGS "${ZORBEL_DEBIAN12_CPPFLAGS}" zorbel_cppflags)
    zorbel_debian_flags(CXXFLAGS "${ZORBEL_DEBIAN12_CXXFLAGS}" zorbel_cxxflags)
    zorbel_debian_flags(LDFLAGS "${ZORBEL_DEBIAN12_LDFLAGS}" zorbel_ldflags)
    include(CheckCXXCompilerFlag)
    foreach(extra IN LISTS ZORBEL_NEXT_HARDENING_FLAGS)
        string(MAKE_C_IDENTIFIER "ZORBEL_HAS${extra}" known)
        check_cxx_compiler_flag(${extra} ${known})
        if(${known})
            list(APPEND zorbel_cxxflags ${extra})
        endif()
    endforeach()
    if(ZORBEL_HAS_fcf_protection)
        include(CheckLinkerFlag)
        check_linker_flag(CXX "${ZORBEL_CET_LINK_FLAGS}" ZORBEL_LINKER_MARKS_CET)
        if(ZORBEL_LINKER_MARKS_CET)
            list(APPEND zorbel_ldflags ${ZORBEL_CET_LINK_FLAGS})
        endif()
    endif()
    string(JOIN " " zorbel_all ${zorbel_cppflags} ${zorbel_cxxflags} ${zorbel_ldflags})
    # glibc's fortified calls need optimisation, and warn without it: a Debug build (-O0)
    # goes without them.
    list(TRANSFORM zorbel_cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
    add_compile_options(${zorbel_cppflags} ${zorbel_cxxflags})
    add_link_options(${zorbel_ldflags})
    if(ZORBEL_DPKG_BUILDFLAGS)
        set(zorbel_origin "dpkg-buildflags")
    else()
        set(zorbel_origin "Debian 12's, dpkg-buildflags not found (package dpkg-dev)")
    endif()
    message(STATUS "Hardening (${zorbel_origin}): ${zorbel_all}")
endif()
