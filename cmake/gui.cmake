# The Qt 6 desktop program `quillaby`, its language modules and its tests.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(Qt6 QUIET COMPONENTS Multimedia)
find_package(Qt6 REQUIRED COMPONENTS DBus)
find_package(Qt6 QUIET COMPONENTS LinguistTools)

set(CMAKE_AUTOMOC ON)

file(GLOB GUI_SOURCES CONFIGURE_DEPENDS shell/*.cpp joblist/*.cpp options/*.cpp)
list(FILTER GUI_SOURCES EXCLUDE REGEX "shell/main\\.cpp$")
file(GLOB GUI_HEADERS CONFIGURE_DEPENDS shell/*.h joblist/*.h options/*.h)
# The runner's hold on the profile is shared with quillaby-cli.
add_library(quillaby_gui STATIC ${GUI_SOURCES} ${GUI_HEADERS})
target_include_directories(quillaby_gui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quillaby_gui PUBLIC quillaby_engine Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus)
if(TARGET Qt6::Multimedia)
  target_link_libraries(quillaby_gui PUBLIC Qt6::Multimedia)
  target_compile_definitions(quillaby_gui PUBLIC QUILLABY_HAVE_MULTIMEDIA=1)
endif()

add_executable(quillaby shell/main.cpp)
target_link_libraries(quillaby PRIVATE quillaby_gui)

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
target_link_libraries(quillaby-render-icons PRIVATE quillaby_gui)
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
target_link_libraries(quillaby-screenshots PRIVATE quillaby_gui)
target_compile_definitions(quillaby-screenshots PRIVATE
  QUILLABY_TIPS_FILE="${CMAKE_SOURCE_DIR}/tip/Tips_eng.txt"
  QUILLABY_LANGUAGE_DIR="${CMAKE_BINARY_DIR}/language")
add_dependencies(quillaby-screenshots quillaby)

if(QUILLABY_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB GUI_TEST_SOURCES CONFIGURE_DEPENDS tests/gui/*_test.cpp)
  file(GLOB GUI_TEST_SERVER_SOURCES CONFIGURE_DEPENDS tests/servers/*.cpp)
  # The browser driver speaks the native host's JSON; only the engine tests drive a browser.
  list(FILTER GUI_TEST_SERVER_SOURCES EXCLUDE REGEX "headless_chromium\\.cpp$")
  list(FILTER GUI_TEST_SERVER_SOURCES EXCLUDE REGEX "_main\\.cpp$")
  add_executable(quillaby_gui_tests ${GUI_TEST_SOURCES} ${GUI_TEST_SERVER_SOURCES} tests/gui/gui_test_main.cpp tests/gui/gui_fixture.cpp tests/fixture.cpp)
  target_include_directories(quillaby_gui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(quillaby_gui_tests PRIVATE quillaby_gui Qt6::Test GTest::gtest)
  target_compile_definitions(quillaby_gui_tests PRIVATE
    QUILLABY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLABY_CLI_PATH="$<TARGET_FILE:quillaby-cli>"
    QUILLABY_FAULT_SERVER_PATH=""
    QUILLABY_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(quillaby_gui_tests quillaby quillaby_languages pelloch-program)
  add_test(NAME quillaby_gui_tests COMMAND quillaby_gui_tests)
  set_tests_properties(quillaby_gui_tests PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endif()
