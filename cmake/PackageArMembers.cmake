# Reading the ar archive a .deb is, for the scripts cpack runs once it has made the package.

set(ZORBEL_AR_MAGIC "!<arch>\n")
# An ar header: name (16 bytes), time (12), owner (6), group (6), mode (8), size (10), "`\n".
set(ZORBEL_AR_HEADER_SIZE 60)
set(ZORBEL_AR_MODE_OFFSET 40)
set(ZORBEL_AR_SIZE_OFFSET 48)

# Sets RESULT to the archive's members, one list entry each: "NAME:HEADER_AT:SIZE", where
# HEADER_AT is the byte at which the member's header starts and SIZE its content's length.
function(zorbel_ar_members deb result)
    file(READ "${deb}" magic LIMIT 8)
    if(NOT magic STREQUAL ZORBEL_AR_MAGIC)
        message(FATAL_ERROR "${deb} is no ar archive")
    endif()
    file(SIZE "${deb}" total)
    string(LENGTH "${ZORBEL_AR_MAGIC}" header_at)
    set(members "")
    while(header_at LESS total)
        file(READ "${deb}" header OFFSET ${header_at} LIMIT ${ZORBEL_AR_HEADER_SIZE})
        string(SUBSTRING "${header}" 0 16 name)
        string(STRIP "${name}" name)
        string(REGEX REPLACE "/$" "" name "${name}")
        string(SUBSTRING "${header}" ${ZORBEL_AR_SIZE_OFFSET} 10 size)
        string(STRIP "${size}" size)
        if(NOT size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${deb}: no member size in the ar header at byte ${header_at}")
        endif()
        list(APPEND members "${name}:${header_at}:${size}")
        # Members start at even offsets.
        math(EXPR header_at "${header_at} + ${ZORBEL_AR_HEADER_SIZE} + ${size} + ${size} % 2")
    endwhile()
    set(${result} "${members}" PARENT_SCOPE)
endfunction()
