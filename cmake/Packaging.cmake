# The Debian package of the game: `cpack -G DEB` in the build directory makes
# zorbel_<version>_<arch>.deb from the install rules (the program, and data/).
set(ZORBEL_PACKAGE_MAINTAINER "Zorbel maintainers <maintainers@users.noreply.c-seed-05a31908.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorbel)
set(CPACK_PACKAGE_VENDOR "The Zorbel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bar slicing game played with quick mouse strokes")
# No semicolons in it: CPack would read them as list separators and drop them. Lines of at
# most 79 columns, as Debian's policy asks (lintian counts the leading space).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ゾルベル (Zorbel) is a small game: a green bar lies on a board, and the\n"
    "player cuts as many slices off it as possible in 15 seconds, with short,\n"
    "nearly vertical mouse strokes. Each slice flies off the playfield, and a\n"
    "dialog reports the count at the end.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package holds the data (menu entry, icons, AppStream data, manual page, copyright,
# changelog) and the program in games/, not the program in bin/ that cmake --install puts
# there: Debian's policy puts a game's program in /usr/games.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};data;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian-program;/")
# The build type is RelWithDebInfo; the package ships the program without its line tables.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORBEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The libraries the program links (Qt 6 Core, Gui, Widgets and DBus, libxcb, libwayland-client, the C++ and C runtimes) are
# found by dpkg-shlibdeps, with the versions their packages declare. What the program needs
# without linking it is named here: the Japanese font of every text it shows. The X11 platform
# plugin comes with libqt6gui6; the Wayland one is only recommended, since the game also runs
# on XWayland.
set(ZORBEL_UNLINKED_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
find_program(ZORBEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZORBEL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ZORBEL_UNLINKED_DEPENDS}")
else()
    # Without dpkg-dev CPack would quietly leave the libraries out; name them by hand instead.
    message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the .deb names its libraries by hand")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6dbus6 (>= 6.4), libqt6core6 (>= 6.4), libxcb1, libwayland-client0, libstdc++6 (>= 12), libc6 (>= 2.34), ${ZORBEL_UNLINKED_DEPENDS}")
endif()

# The same source makes the same package, byte for byte, from any folder, at any time, under
# any user and umask: every time in it is SOURCE_DATE_EPOCH, which cpack takes from the
# commit's date unless it is given (PackageEpoch.cmake), and the modes of its folders and of
# its archive's members are fixed (PackageTreeModes.cmake, PackageArchiveModes.cmake), and its
# Installed-Size is counted from its files, not from the file system it was staged on
# (PackageInstalledSize.cmake).
# The owner of every file is root: CPack's Debian generator writes it so.
set(CPACK_ZORBEL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageEpoch.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageTreeModes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageInstalledSize.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/PackageArchiveModes.cmake")

include(CPack)
