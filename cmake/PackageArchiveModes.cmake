# Run by cpack once it has made the package (CPACK_POST_BUILD_SCRIPTS). A .deb is an ar archive
# of three members, and CPack's ar headers give each member the mode of the file it wrote,
# which follows the umask of whoever runs cpack. Each header's mode becomes 100644, as
# dpkg-deb writes it, so that the package does not depend on that umask.

include(${CMAKE_CURRENT_LIST_DIR}/PackageArMembers.cmake)

set(ZORBEL_AR_MEMBER_MODE "100644  ")

function(zorbel_fix_member_modes deb)
    zorbel_ar_members("${deb}" members)
    foreach(member IN LISTS members)
        string(REPLACE ":" ";" member "${member}")
        list(GET member 1 header_at)
        file(READ "${deb}" header OFFSET ${header_at} LIMIT ${ZORBEL_AR_HEADER_SIZE})
        string(SUBSTRING "${header}" ${ZORBEL_AR_MODE_OFFSET} 8 mode)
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
    endforeach()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    zorbel_fix_member_modes("${deb}")
endforeach()
