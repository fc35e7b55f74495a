# Configures tests/rooms/ on the source tree QB_ROOT in QB_WORK with the compiler QB_CXX, then
# builds each of its targets: the allowed one must build, each crossing must fail by the room
# check and name the header it opened.
#   cmake -DQB_ROOT=... -DQB_WORK=... -DQB_CXX=... -P run_room_check.cmake
file(REMOVE_RECURSE ${QB_WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${QB_ROOT}/tests/rooms -B ${QB_WORK} -DQB_ROOT=${QB_ROOT}
    -DCMAKE_CXX_COMPILER=${QB_CXX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture project does not configure:\n${out}")
endif()

function(build target)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${QB_WORK} --target ${target}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

build(internal_uses_own)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine/internal's own include was refused:\n${out}")
endif()

foreach(target cli_relative engine_short_path)
  build(${target})
  if(status EQUAL 0)
    message(FATAL_ERROR "${target} built, though it includes engine/internal/block_map.h")
  endif()
  if(NOT out MATCHES "may use only" OR NOT out MATCHES "engine/internal/block_map\\.h")
    message(FATAL_ERROR "${target} failed, but not by the room check:\n${out}")
  endif()
endforeach()
message(STATUS "every crossing refused")
