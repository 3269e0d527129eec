# Run at install time: fills in a text's @VARIABLES@ for the prefix the files are installed to
# (not the one the build was configured with), then compresses it as Debian installs manual
# pages (gzip -9n: the most compression, no name or time stamp inside).
# Expects MARKETDAY_TEXT_SOURCE and MARKETDAY_TEXT_OUTPUT, and the variables the text names.
set(MARKETDAY_EXAMPLES_DIR "${CMAKE_INSTALL_PREFIX}/${MARKETDAY_EXAMPLES_SUBDIR}")
configure_file("${MARKETDAY_TEXT_SOURCE}" "${MARKETDAY_TEXT_OUTPUT}" @ONLY)
execute_process(COMMAND gzip -9nf "${MARKETDAY_TEXT_OUTPUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${MARKETDAY_TEXT_OUTPUT}")
endif()
