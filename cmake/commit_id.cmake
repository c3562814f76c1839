# cmake -DSOURCE_DIR=DIR -DOUT=FILE -P commit_id.cmake
#
# Writes FILE, a header that defines QM_COMMIT: the commit the sources in
# DIR were built from, as its full id, with "-modified" when tracked files
# differ from that commit, or "unknown" outside a git checkout. Run at every
# build; the file is written only when its text changes, so that an
# unchanged commit rebuilds nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --verify --quiet HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR NOT commit MATCHES "^[0-9a-f]+$")
  set(commit unknown)
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT changes STREQUAL "")
    string(APPEND commit "-modified")
  endif()
endif()
set(text "/* The commit this build was made from (cmake/commit_id.cmake). */\n#define QM_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
