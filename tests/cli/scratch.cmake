# A folder of a test's own, made afresh in the temporary directory
# (TEST_TMPDIR or TMPDIR where set), so that tests run side by side never
# share one: its path into var, named after name; a folder that cannot be
# made is a fatal error that who says. The caller removes it.
function(nc_scratch_folder var name who)
  set(tmp /tmp)
  if(NOT "$ENV{TEST_TMPDIR}" STREQUAL "")
    set(tmp "$ENV{TEST_TMPDIR}")
  elseif(NOT "$ENV{TMPDIR}" STREQUAL "")
    set(tmp "$ENV{TMPDIR}")
  endif()
  execute_process(COMMAND mktemp -d "${tmp}/normcheck-${name}-XXXXXX" OUTPUT_VARIABLE dir
    RESULT_VARIABLE made OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT made EQUAL 0 OR NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "${who}: no folder of its own in ${tmp}")
  endif()
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()
