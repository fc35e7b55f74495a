# The Qt 6 desktop program `quillaby`, its language modules and its tests.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(Qt6 QUIET COMPONENTS Multimedia)
find_package(Qt6 REQUIRED COMPONENTS DBus)
find_package(Qt6 QUIET COMPONENTS LinguistTools)

set(CMAKE_AUTOMOC ON)

# The desktop program's rooms, each a static library that links only the rooms below it:
#   quillaby_shell -> quillaby_joblist -> quillaby_options -> quillaby_gui_common -> quillaby_engine
# The rule: a room never includes a header of a room above it, so a cycle cannot form.
# qb_room (cmake/rooms.cmake) fails an object that really included a header of a room above it;
# and as the libraries reach the linker in this order, a call upward into code nothing else pulls
# in fails to link.
add_library(quillaby_gui_common INTERFACE)
target_sources(quillaby_gui_common INTERFACE ${CMAKE_SOURCE_DIR}/gui/ui_common.h)
target_include_directories(quillaby_gui_common INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillaby_gui_common INTERFACE quillaby_engine Qt6::Core Qt6::Gui Qt6::Widgets)

function(qb_gui_room name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(main|[a-z_]+_main)\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  add_library(${name} STATIC ${sources} ${headers})
  target_link_libraries(${name} PUBLIC ${ARGN})
  qb_room(${name} ${folder})
endfunction()

qb_gui_room(quillaby_options options quillaby_gui_common)
qb_gui_room(quillaby_joblist joblist quillaby_options)
# The runner's hold on the profile is shared with quillaby-cli.
qb_gui_room(quillaby_shell shell quillaby_joblist Qt6::DBus)
if(TARGET Qt6::Multimedia)
  target_link_libraries(quillaby_shell PUBLIC Qt6::Multimedia)
  target_compile_definitions(quillaby_shell PUBLIC QUILLABY_HAVE_MULTIMEDIA=1)
endif()

add_executable(quillaby shell/main.cpp)
target_link_libraries(quillaby PRIVATE quillaby_shell)
qb_room(quillaby shell)

# Language modules: Qt translation files keyed by the string table's ids.
file(GLOB GUI_TS_FILES CONFIGURE_DEPENDS resources/translations/*.ts)
set(GUI_QM_FILES)
if(TARGET Qt6::lrelease)
  set(QB_LRELEASE $<TARGET_FILE:Qt6::lrelease>)
else()
  find_program(QB_LRELEASE NAMES lrelease lrelease-qt6 PATHS /usr/lib/qt6/bin REQUIRED)
endif()
foreach(ts ${GUI_TS_FILES})
  get_filename_component(base ${ts} NAME_WE)
  set(qm ${CMAKE_BINARY_DIR}/language/${base}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/language
    COMMAND ${QB_LRELEASE} -idbased -silent ${ts} -qm ${qm}
    DEPENDS ${ts} VERBATIM)
  list(APPEND GUI_QM_FILES ${qm})
endforeach()
add_custom_target(quillaby_languages ALL DEPENDS ${GUI_QM_FILES})
add_dependencies(quillaby quillaby_languages)

# In the build tree the tips file, the manual and the sounds live beside the executable.
add_custom_command(TARGET quillaby POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/tip $<TARGET_FILE_DIR:quillaby>/tip
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/manual $<TARGET_FILE_DIR:quillaby>/manual
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources/sounds $<TARGET_FILE_DIR:quillaby>/sounds
  VERBATIM)

# The desktop's PNG icons, drawn by the same code as the window's icon.
set(QB_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(quillaby-render-icons shell/render_icons_main.cpp)
target_link_libraries(quillaby-render-icons PRIVATE quillaby_shell)
set(QB_ICON_PNGS)
foreach(size ${QB_ICON_SIZES})
  list(APPEND QB_ICON_PNGS ${CMAKE_BINARY_DIR}/icons/${size}x${size}/quillaby.png)
endforeach()
add_custom_command(OUTPUT ${QB_ICON_PNGS}
  COMMAND quillaby-render-icons ${CMAKE_BINARY_DIR}/icons ${QB_ICON_SIZES}
  DEPENDS quillaby-render-icons VERBATIM)
add_custom_target(quillaby_icons ALL DEPENDS ${QB_ICON_PNGS})

# Renders the main window and the dialogs to PNG files (tools/screenshots).
add_executable(quillaby-screenshots tests/gui/screenshots_main.cpp)
target_link_libraries(quillaby-screenshots PRIVATE quillaby_shell)
add_dependencies(quillaby-screenshots quillaby)

if(QUILLABY_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB GUI_TEST_SOURCES CONFIGURE_DEPENDS tests/gui/*_test.cpp)
  file(GLOB GUI_TEST_SERVER_SOURCES CONFIGURE_DEPENDS tests/servers/*.cpp)
  # The browser drivers speak the native host's JSON; only the engine tests drive a browser.
  list(FILTER GUI_TEST_SERVER_SOURCES EXCLUDE REGEX "headless_(chromium|firefox)\\.cpp$")
  list(FILTER GUI_TEST_SERVER_SOURCES EXCLUDE REGEX "_main\\.cpp$")
  add_executable(quillaby_gui_tests ${GUI_TEST_SOURCES} ${GUI_TEST_SERVER_SOURCES} tests/gui/gui_test_main.cpp tests/gui/gui_fixture.cpp tests/fixture.cpp)
  target_include_directories(quillaby_gui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(quillaby_gui_tests PRIVATE quillaby_shell Qt6::Test GTest::gtest)
  target_compile_definitions(quillaby_gui_tests PRIVATE
    QUILLABY_ENGINE_INTERNAL=1
    QUILLABY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLABY_CLI_PATH="$<TARGET_FILE:quillaby-cli>"
    QUILLABY_FAULT_SERVER_PATH=""
    QUILLABY_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(quillaby_gui_tests quillaby quillaby_languages pelloch-program)
  add_test(NAME quillaby_gui_tests COMMAND quillaby_gui_tests)
  set_tests_properties(quillaby_gui_tests PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  # The sheets that must fit a small screen, once more at a scale factor of 2.
  add_test(NAME quillaby_gui_tests_scale2 COMMAND quillaby_gui_tests --gtest_filter=ScaleTest.*)
  set_tests_properties(quillaby_gui_tests_scale2 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2" TIMEOUT 120)
endif()

# moc's output is generated code, not ours: its warnings never fail the build.
foreach(t quillaby_options quillaby_joblist quillaby_shell quillaby quillaby-render-icons quillaby-screenshots quillaby_gui_tests)
  if(TARGET ${t})
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${t}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${t} PROPERTIES COMPILE_OPTIONS -Wno-error)
  endif()
endforeach()
