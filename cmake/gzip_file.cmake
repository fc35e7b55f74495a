# gzip -9n IN > OUT: the most compression and no name or time inside, so the same page always
# gives the same bytes (as Debian wants of a man page).
# OUT's folder is made here, not left to the generator: Ninja makes an output's folder itself,
# Unix Makefiles does not, and no other command need have run before this one.
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(COMMAND gzip -9nc "${IN}" OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${IN} failed")
endif()
file(RENAME "${OUT}.new" "${OUT}")
