# gzip -9n IN > OUT: the most compression and no name or time inside, so the same page always
# gives the same bytes (as Debian wants of a man page).
execute_process(COMMAND gzip -9nc "${IN}" OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${IN} failed")
endif()
file(RENAME "${OUT}.new" "${OUT}")
