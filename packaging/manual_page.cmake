# Fills in the manual page's @VARIABLES@ for the prefix CMAKE_INSTALL_PREFIX, from
# MARKETDAY_MANUAL_SOURCE into MARKETDAY_MANUAL_OUTPUT; with MARKETDAY_MANUAL_GZIP set, it then
# compresses the page as Debian installs manual pages (gzip -9n: the most compression, no name
# or time stamp inside), into MARKETDAY_MANUAL_OUTPUT.gz.
# The build includes it when it is configured, so the build tree holds the page as it is
# installed to the configured prefix; the install runs it again, for the prefix the files go
# to, which `cmake --install --prefix` may change. Expects PROJECT_VERSION and
# MARKETDAY_EXAMPLES_SUBDIR as well.
set(MARKETDAY_EXAMPLES_DIR "${CMAKE_INSTALL_PREFIX}/${MARKETDAY_EXAMPLES_SUBDIR}")
configure_file("${MARKETDAY_MANUAL_SOURCE}" "${MARKETDAY_MANUAL_OUTPUT}" @ONLY)
if(MARKETDAY_MANUAL_GZIP)
  execute_process(COMMAND gzip -9nf "${MARKETDAY_MANUAL_OUTPUT}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${MARKETDAY_MANUAL_OUTPUT}")
  endif()
endif()
