# Run by cpack before it installs the files (CPACK_INSTALL_SCRIPTS): the browsers' system-wide
# host manifests in the package's tree.
set(QB_HOSTS_TEMPLATES "${CPACK_QB_HOSTS_TEMPLATES}")
set(QB_HOSTS_ROOT "${CPACK_TEMPORARY_DIRECTORY}")
set(QB_HOSTS_PROGRAM "${CPACK_QB_HOSTS_PROGRAM}")
include("${CMAKE_CURRENT_LIST_DIR}/write_host_manifests.cmake")
