# Run by cpack once it has made the package (CPACK_POST_BUILD_SCRIPTS). A .deb is an ar archive
# of three members, and CPack's ar headers give each member the mode of the file it wrote,
# which follows the umask of whoever runs cpack. Each header's mode becomes 100644, as
# dpkg-deb writes it, so that the package does not depend on that umask.

set(ZORBEL_AR_MAGIC "!<arch>\n")
# An ar header: name (16 bytes), time (12), owner (6), group (6), mode (8), size (10), "`\n".
set(ZORBEL_AR_HEADER_SIZE 60)
set(ZORBEL_AR_MODE_OFFSET 40)
set(ZORBEL_AR_SIZE_OFFSET 48)
set(ZORBEL_AR_MEMBER_MODE "100644  ")

function(zorbel_fix_member_modes deb)
    file(READ "${deb}" magic LIMIT 8)
    if(NOT magic STREQUAL ZORBEL_AR_MAGIC)
        message(FATAL_ERROR "${deb} is no ar archive")
    endif()
    file(SIZE "${deb}" total)
    string(LENGTH "${ZORBEL_AR_MAGIC}" header_at)
    while(header_at LESS total)
        file(READ "${deb}" header OFFSET ${header_at} LIMIT ${ZORBEL_AR_HEADER_SIZE})
        string(SUBSTRING "${header}" ${ZORBEL_AR_MODE_OFFSET} 8 mode)
        string(SUBSTRING "${header}" ${ZORBEL_AR_SIZE_OFFSET} 10 size)
        string(STRIP "${size}" size)
        if(NOT size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${deb}: no member size in the ar header at byte ${header_at}")
        endif()
        if(NOT mode STREQUAL ZORBEL_AR_MEMBER_MODE)
            math(EXPR mode_at "${header_at} + ${ZORBEL_AR_MODE_OFFSET}")
            execute_process(
                COMMAND printf "%s" "${ZORBEL_AR_MEMBER_MODE}"
                COMMAND dd "of=${deb}" bs=1 "seek=${mode_at}" conv=notrunc status=none
                RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "${deb}: could not write the mode of the member at byte ${header_at}")
            endif()
        endif()
        # Members start at even offsets.
        math(EXPR header_at "${header_at} + ${ZORBEL_AR_HEADER_SIZE} + ${size} + ${size} % 2")
    endwhile()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    zorbel_fix_member_modes("${deb}")
endforeach()
