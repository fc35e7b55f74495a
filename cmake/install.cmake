# What `cmake --install` lays out under the prefix (GNUInstallDirs): the programs, their data in
# share/quillaby/, the desktop entry, icons, AppStream metainfo, man pages and shell completions.
# Nothing goes outside the prefix (the browsers' system-wide host manifests are the package's).
set(QB_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillaby)

install(TARGETS quillaby-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quillaby)
  install(TARGETS quillaby RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${GUI_QM_FILES} DESTINATION ${QB_DATA_DIR}/language)
  foreach(size ${QB_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/quillaby.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
# pelloch, libpelloch and the extension: browserhelper/CMakeLists.txt.

install(DIRECTORY ${CMAKE_SOURCE_DIR}/tip/ DESTINATION ${QB_DATA_DIR}/tip)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/cli/web/ DESTINATION ${QB_DATA_DIR}/web)
# serve as a systemd user service.
set(QB_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${CMAKE_SOURCE_DIR}/resources/systemd/quillaby-serve.service.in
               ${CMAKE_BINARY_DIR}/generated/quillaby-serve.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/quillaby-serve.service DESTINATION lib/systemd/user)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/manual/ DESTINATION ${QB_DATA_DIR}/manual)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/sounds/ DESTINATION ${QB_DATA_DIR}/sounds)

install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quillaby.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/quillaby.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/generated/quillaby.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/quillaby.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME org.quillaby.Quillaby.metainfo.xml)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/quillaby.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QB_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QB_DOCS_DIR}/quillaby-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quillaby-cli)
install(FILES ${QB_DOCS_DIR}/_quillaby-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
