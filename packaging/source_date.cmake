# Run by cpack before it builds each package (CPACK_PROJECT_CONFIG_FILE), so the times inside
# the archives are fixed and two builds of one source give the same bytes. The time is
# SOURCE_DATE_EPOCH when the packager sets it; otherwise the last commit's time in a git
# checkout; otherwise, as in a source tarball, 2026-12-22 12:00:00 UTC, the time of the
# release in packaging/changelog.in.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT commit_time MATCHES "^[0-9]+$")
    set(commit_time 1797940800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
endif()
