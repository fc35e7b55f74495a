# `cpack` (tools/package) makes a Debian package of what cmake/install.cmake installs, with the
# copyright and changelog Debian asks for, the browsers' system-wide host manifests naming the
# installed pelloch, and those manifests as conffiles.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillaby)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillaby")
set(CPACK_PACKAGE_CONTACT "Quillaby developers <quillaby@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager with parallel connections and resume")
set(CPACK_PACKAGE_DESCRIPTION "Quillaby fetches files over HTTP, HTTPS and FTP using several
parallel connections, resumes interrupted downloads and keeps a queue of jobs.
It comes as the desktop program quillaby, the command-line program
quillaby-cli, and the browser helper pelloch with an extension for Chromium
and Firefox.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pelloch's own library, found through its RUNPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, chromium | firefox-esr")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/quillaby")

# The package's documentation: a native package's changelog is changelog.gz.
set(QB_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillaby)
add_custom_command(
  OUTPUT ${QB_DOCS_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/resources/debian/changelog -DOUT=${QB_DOCS_DIR}/changelog.gz
          -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog
  VERBATIM)
add_custom_target(quillaby_changelog ALL DEPENDS ${QB_DOCS_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright ${QB_DOCS_DIR}/changelog.gz DESTINATION ${QB_PACKAGE_DOC_DIR})

# The host manifests: written into the package's tree (not by `cmake --install`), naming pelloch
# where the package puts it. Those under /etc are the administrator's to change: conffiles.
set(CPACK_QB_HOSTS_TEMPLATES ${CMAKE_SOURCE_DIR}/browserhelper/hosts)
set(CPACK_QB_HOSTS_PROGRAM /usr/${CMAKE_INSTALL_BINDIR}/pelloch)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_hosts.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "/etc/chromium/native-messaging-hosts/org.halm5.quillaby.pelloch.json\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
