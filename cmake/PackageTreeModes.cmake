# Run by cpack after it has installed the package's files into its staging folder
# (CPACK_PRE_BUILD_SCRIPTS). The install rules give every file its mode, but the folders that
# hold them are made under the umask of whoever runs cpack; the package's folders are 0755,
# as Debian's policy has them, whatever that umask is.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
