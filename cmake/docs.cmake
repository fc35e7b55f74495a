# The documents generated from quillaby-cli's command table (cli/commands.def): its man page and
# the bash and zsh completions; the man pages compressed as installed.
add_executable(quillaby-cli-docs cli/docgen/cli_docs_main.cpp cli/docgen/cli_docs.cpp cli/command_table.cpp)
target_include_directories(quillaby-cli-docs PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillaby-cli-docs PRIVATE quillaby_resources)
qb_room(quillaby-cli-docs cli)

set(QB_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
add_custom_command(
  OUTPUT ${QB_DOCS_DIR}/quillaby-cli.1 ${QB_DOCS_DIR}/quillaby-cli.bash ${QB_DOCS_DIR}/_quillaby-cli
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QB_DOCS_DIR}
  COMMAND quillaby-cli-docs man ${CMAKE_SOURCE_DIR}/resources/man/quillaby-cli.1.in ${QB_DOCS_DIR}/quillaby-cli.1
  COMMAND quillaby-cli-docs bash ${QB_DOCS_DIR}/quillaby-cli.bash
  COMMAND quillaby-cli-docs zsh ${QB_DOCS_DIR}/_quillaby-cli
  DEPENDS quillaby-cli-docs ${CMAKE_SOURCE_DIR}/resources/man/quillaby-cli.1.in
  COMMENT "Generating quillaby-cli's man page and completions"
  VERBATIM)

set(QB_MAN_PAGES ${QB_DOCS_DIR}/quillaby-cli.1 ${CMAKE_SOURCE_DIR}/resources/man/quillaby.1
    ${CMAKE_SOURCE_DIR}/resources/man/pelloch.1)
set(QB_MAN_PAGES_GZ)
foreach(page ${QB_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  add_custom_command(
    OUTPUT ${QB_DOCS_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${QB_DOCS_DIR}/${name}.gz -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${page} ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    VERBATIM)
  list(APPEND QB_MAN_PAGES_GZ ${QB_DOCS_DIR}/${name}.gz)
endforeach()
add_custom_target(quillaby_docs ALL DEPENDS ${QB_MAN_PAGES_GZ} ${QB_DOCS_DIR}/quillaby-cli.bash ${QB_DOCS_DIR}/_quillaby-cli)
