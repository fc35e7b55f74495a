# The one-way rule between rooms (README "Layout"): a room uses only the rooms below it, and of the
# engine only its public headers, engine/internal being the engine's own.
#   qb_room(target room)
# makes cmake/room_check.cmake the compiler launcher of the target's objects (before any launcher
# already given, such as ccache): each compile is followed by a look at the compiler's dependency
# file, the headers it really opened, and an object that opened a header of a room it may not use
# fails to build. The rooms and what each may use are listed in cmake/room_check.cmake.
set(QB_ROOM_CHECK ${CMAKE_CURRENT_LIST_DIR}/room_check.cmake)
# The tree whose folders are the rooms (another only for the check's own test, tests/rooms/).
if(NOT QB_ROOMS_ROOT)
  set(QB_ROOMS_ROOT ${CMAKE_SOURCE_DIR})
endif()

function(qb_room target room)
  foreach(lang C CXX)
    set(launcher ${CMAKE_COMMAND} -DQB_ROOM=${room} -DQB_SOURCE_DIR=${QB_ROOMS_ROOT}
      -DQB_BINARY_DIR=${CMAKE_BINARY_DIR} -P ${QB_ROOM_CHECK} --)
    if(CMAKE_${lang}_COMPILER_LAUNCHER)
      list(APPEND launcher ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
    set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER ${launcher})
  endforeach()
endfunction()
