# The report formats for normcheck_add_test(), from the program's own table
# of them (src/report_formats.cpp), so that REPORT takes what --report takes:
# each row of the table, {"name", "extension", writer, &suite_part}, gives
# a format and the extension of its report file. Writes normcheckFormats.cmake to the
# build folder, which the package installs beside normcheckTest.cmake; a
# change to the table configures the build anew.
set(nc_table "${PROJECT_SOURCE_DIR}/src/report_formats.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nc_table}")
set(nc_row "^[ \t]*{\"([a-z0-9_]+)\", \"([A-Za-z0-9_]+)\", [A-Za-z0-9_]+, &[A-Za-z0-9_]+},?$")
file(STRINGS "${nc_table}" nc_rows REGEX "${nc_row}")
set(NORMCHECK_REPORT_FORMATS)
set(NORMCHECK_REPORT_EXTENSIONS)
foreach(row IN LISTS nc_rows)
  string(REGEX MATCH "${nc_row}" row "${row}")
  list(APPEND NORMCHECK_REPORT_FORMATS "${CMAKE_MATCH_1}")
  string(APPEND NORMCHECK_REPORT_EXTENSIONS
    "set(NORMCHECK_REPORT_EXTENSION_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})\n")
endforeach()
if(NOT NORMCHECK_REPORT_FORMATS)
  message(FATAL_ERROR "no row of the table of report formats found in ${nc_table}")
endif()
string(REPLACE ";" " " NORMCHECK_REPORT_FORMATS "${NORMCHECK_REPORT_FORMATS}")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/normcheckFormats.cmake" @ONLY CONTENT
"# The report formats of normcheck --report, in the order its --help lists
# them, and the file extension of each report, as the build of normcheck
# read them from its table of formats.
set(NORMCHECK_REPORT_FORMATS @NORMCHECK_REPORT_FORMATS@)
@NORMCHECK_REPORT_EXTENSIONS@")
