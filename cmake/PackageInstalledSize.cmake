# Run by cpack once it has made the package (CPACK_POST_BUILD_SCRIPTS), before the archive's
# modes are fixed. CPack's Installed-Size adds up what the staging folder's entries take,
# folders included, and a folder's size is its file system's own (4096 bytes on ext4, a few
# dozen on tmpfs): the same files made another Installed-Size on another file system. It is
# counted here as dpkg-gencontrol counts it, from the package's files themselves: each file
# and link its length rounded up to a KiB, each folder one KiB, the package's top folder
# included; and the control member is written anew with it.

cmake_policy(SET CMP0009 NEW) # a link to a folder is counted as a link, not followed
include(${CMAKE_CURRENT_LIST_DIR}/PackageArMembers.cmake)

set(ZORBEL_KIB 1024)

# Sets RESULT to the Installed-Size, in KiB, of the files under ROOT.
function(zorbel_installed_size root result)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
    set(total 1)
    foreach(entry IN LISTS entries)
        if(IS_SYMLINK "${entry}")
            file(READ_SYMLINK "${entry}" target)
            string(LENGTH "${target}" length)
        elseif(IS_DIRECTORY "${entry}")
            set(length ${ZORBEL_KIB})
        else()
            file(SIZE "${entry}" length)
        endif()
        math(EXPR total "${total} + (${length} + ${ZORBEL_KIB} - 1) / ${ZORBEL_KIB}")
    endforeach()
    set(${result} ${total} PARENT_SCOPE)
endfunction()

function(zorbel_run)
    execute_process(${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

# Writes member NAME of the ar archive DEB to the file OUT; sets OUT_AT to the byte where the
# member's header starts and OUT_END to the byte after its content (and its padding).
function(zorbel_extract_member deb name out out_at out_end)
    zorbel_ar_members("${deb}" members)
    list(FILTER members INCLUDE REGEX "^${name}:")
    if(NOT members)
        message(FATAL_ERROR "${deb} has no member ${name}")
    endif()
    string(REPLACE ":" ";" member "${members}")
    list(GET member 1 at)
    list(GET member 2 size)
    math(EXPR content_at "${at} + ${ZORBEL_AR_HEADER_SIZE}")
    # tail counts bytes from 1.
    math(EXPR from "${content_at} + 1")
    zorbel_run(COMMAND tail -c +${from} "${deb}" COMMAND head -c ${size} OUTPUT_FILE "${out}")
    math(EXPR end "${content_at} + ${size} + ${size} % 2")
    set(${out_at} ${at} PARENT_SCOPE)
    set(${out_end} ${end} PARENT_SCOPE)
endfunction()

# The control archive as CPack makes it (its members in its order, root's, mode 0644, every
# time SOURCE_DATE_EPOCH), from the folder DIR, written to OUT.
function(zorbel_pack_control dir names out)
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (cmake/PackageEpoch.cmake sets it)")
    endif()
    zorbel_run(
        COMMAND tar --create --format=gnu --owner=root:0 --group=root:0 --mode=0644
            --mtime=@$ENV{SOURCE_DATE_EPOCH} -C "${dir}" -f - ${names}
        COMMAND gzip -n -9
        OUTPUT_FILE "${out}")
endfunction()

function(zorbel_set_installed_size deb)
    set(work "${deb}.installed-size")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/data" "${work}/control")

    zorbel_extract_member("${deb}" "data\\.tar\\.[a-z0-9]+" "${work}/data.tar" data_at data_end)
    zorbel_run(COMMAND tar -xf "${work}/data.tar" -C "${work}/data")
    zorbel_installed_size("${work}/data" size)

    zorbel_extract_member("${deb}" "control\\.tar\\.gz" "${work}/control.tar.gz" control_at control_end)
    execute_process(COMMAND tar -tzf "${work}/control.tar.gz" OUTPUT_VARIABLE names RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR names STREQUAL "")
        message(FATAL_ERROR "${deb}: cannot list its control member")
    endif()
    string(REPLACE "\n" ";" names "${names}")
    zorbel_run(COMMAND tar -xzf "${work}/control.tar.gz" -C "${work}/control")
    file(READ "${work}/control/control" control)
    string(REGEX MATCH "\nInstalled-Size: [0-9]+\n" old "${control}")
    if(NOT old)
        message(FATAL_ERROR "${deb}: its control file has no Installed-Size")
    endif()
    string(REPLACE "${old}" "\nInstalled-Size: ${size}\n" control "${control}")
    file(WRITE "${work}/control/control" "${control}")
    zorbel_pack_control("${work}/control" "${names}" "${work}/control.new.tar.gz")

    # The archive again, with the new control member in the old one's place.
    file(SIZE "${work}/control.new.tar.gz" new_size)
    file(READ "${deb}" header OFFSET ${control_at} LIMIT ${ZORBEL_AR_SIZE_OFFSET})
    # (file(READ) may hand back a byte more than asked for.)
    string(SUBSTRING "${header}" 0 ${ZORBEL_AR_SIZE_OFFSET} header)
    string(LENGTH "${new_size}" digits)
    math(EXPR blanks "10 - ${digits}")
    string(REPEAT " " ${blanks} padding)
    file(WRITE "${work}/header" "${header}${new_size}${padding}`\n")
    math(EXPR odd "${new_size} % 2")
    set(pad "")
    if(odd)
        file(WRITE "${work}/pad" "\n")
        set(pad "${work}/pad")
    endif()
    zorbel_run(COMMAND head -c ${control_at} "${deb}" OUTPUT_FILE "${work}/before")
    math(EXPR from "${control_end} + 1")
    zorbel_run(COMMAND tail -c +${from} "${deb}" OUTPUT_FILE "${work}/after")
    zorbel_run(COMMAND cat "${work}/before" "${work}/header" "${work}/control.new.tar.gz" ${pad} "${work}/after"
        OUTPUT_FILE "${deb}.new")
    file(RENAME "${deb}.new" "${deb}")
    file(REMOVE_RECURSE "${work}")
    string(STRIP "${old}" old)
    message(STATUS "${old} from the file system, ${size} from the files themselves")
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    zorbel_set_installed_size("${deb}")
endforeach()
