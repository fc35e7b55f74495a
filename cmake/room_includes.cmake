# The one-way rule between rooms: a file of a room never includes a header of a room above it
# (or, for the engine's public sources, of engine/internal, which is the engine's own). Checked
# when the build is configured; an include the other way fails the configuration.
#   qb_check_room_includes(folder above...)
# `above` are include prefixes ("engine/internal", "shell").
function(qb_check_room_includes folder)
  string(REPLACE ";" "|" above "${ARGN}")
  file(GLOB files ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^#include \"(${above})/")
    if(lines)
      message(FATAL_ERROR "${f} includes what ${folder}/ may not use: ${lines}")
    endif()
  endforeach()
endfunction()

# The engine's public sources (engine/*.cpp, engine/*.h) reach its workings only through the
# public interfaces that engine/internal implements (running_job.h, socket_timeouts.h, ...).
qb_check_room_includes(engine engine/internal)
# The Linux layers are below everything of ours.
qb_check_room_includes(platform engine cli joblist shell options gui browserhelper)
