# `cpack` (tools/package) makes a Debian package of what cmake/install.cmake installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillaby)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillaby")
set(CPACK_PACKAGE_CONTACT "Quillaby developers <quillaby@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager with parallel connections and resume")
set(CPACK_PACKAGE_DESCRIPTION "Quillaby fetches files over HTTP, HTTPS and FTP using several parallel
connections, resumes interrupted downloads and keeps a queue of jobs. It comes as the desktop
program quillaby and the command-line program quillaby-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/quillaby")
include(CPack)
