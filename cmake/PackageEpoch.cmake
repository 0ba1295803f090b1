# Read by cpack before it makes the package (CPACK_PROJECT_CONFIG_FILE): every time in the
# package, of its files and of its archives, is SOURCE_DATE_EPOCH, so that the same source
# makes the same package at any hour. A time given in the environment is kept; otherwise it is
# the date of the commit the source was checked out at, and without a git checkout of its own
# (an unpacked tarball) the date of the latest entry of the package's changelog.

# The commit's date, or nothing when the source is not the top of a git checkout of its own
# (a tarball unpacked inside some other repository must not take that repository's date).
function(zorbel_commit_epoch source_dir result)
    set(${result} "" PARENT_SCOPE)
    find_program(ZORBEL_GIT git)
    if(NOT ZORBEL_GIT)
        return()
    endif()
    execute_process(COMMAND ${ZORBEL_GIT} -C ${source_dir} rev-parse --show-toplevel
        OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0)
        # git refuses a checkout that another user owns; the changelog's date would then make
        # another package than the owner's own cpack does.
        if(EXISTS ${source_dir}/.git)
            message(WARNING "git cannot read the checkout ${source_dir} (is it another user's?): "
                "the package's times come from the changelog, not from the commit")
        endif()
        return()
    endif()
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source_dir}" source_dir)
    if(NOT top STREQUAL source_dir)
        return()
    endif()
    execute_process(COMMAND ${ZORBEL_GIT} -C ${source_dir} log -1 --format=%ct
        OUTPUT_VARIABLE epoch RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
        set(${result} ${epoch} PARENT_SCOPE)
    endif()
endfunction()

# The date of the changelog's latest entry: its first trailer line,
# " -- Name <address>  Tue, 15 Dec 2026 20:31:20 +0000".
function(zorbel_changelog_epoch changelog result)
    file(STRINGS ${changelog} trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
    execute_process(COMMAND date -u -d "${date}" +%s
        OUTPUT_VARIABLE epoch RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "no date in the latest entry of ${changelog}: '${trailer}'")
    endif()
    set(${result} ${epoch} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(zorbel_epoch_origin "SOURCE_DATE_EPOCH")
else()
    zorbel_commit_epoch(${CPACK_ZORBEL_SOURCE_DIR} zorbel_epoch)
    set(zorbel_epoch_origin "the commit's date")
    if(zorbel_epoch STREQUAL "")
        zorbel_changelog_epoch(${CPACK_ZORBEL_SOURCE_DIR}/data/debian/changelog zorbel_epoch)
        set(zorbel_epoch_origin "the changelog's date")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${zorbel_epoch})
endif()
message(STATUS "The package's times: $ENV{SOURCE_DATE_EPOCH}, ${zorbel_epoch_origin}")
