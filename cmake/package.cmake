# The documents installed beside the program, and the packages that CPack
# makes of it: a .deb and an .rpm on Linux, a .zip on Windows.
#   cpack -G DEB|RPM|ZIP      (in the build folder)

set(NORMCHECK_MAINTAINER "normcheck maintainers <maintainers@users.noreply.c-seed-df148778.example>")
set(NORMCHECK_LICENSE "none granted yet, all rights reserved")

# The latest changelog entry is the version being built.
file(STRINGS doc/changelog nc_latest LIMIT_COUNT 1)
if(NOT nc_latest MATCHES "^normcheck \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog: the latest entry is not version ${PROJECT_VERSION}")
endif()

if(WIN32)
  # Windows has no man: the manual as HTML, with the README and the
  # copyright, at the top of the zip, and the guide where the README's
  # links look for it.
  find_program(NORMCHECK_MANDOC mandoc)
  if(NORMCHECK_MANDOC)
    add_custom_command(OUTPUT normcheck.html
      COMMAND ${NORMCHECK_MANDOC} -Thtml ${PROJECT_SOURCE_DIR}/doc/normcheck.1 > normcheck.html
      DEPENDS doc/normcheck.1 VERBATIM)
    add_custom_target(normcheck_html ALL DEPENDS normcheck.html)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/normcheck.html DESTINATION .)
  else()
    message(WARNING "no mandoc: the package will lack the manual (apt-get install -y mandoc)")
  endif()
  install(FILES README.md DESTINATION .)
  install(FILES doc/guide.md DESTINATION doc)
  install(FILES doc/copyright DESTINATION . RENAME copyright.txt)
else()
  # Man pages and changelogs are installed compressed, as Debian's policy
  # asks, without a time stamp, so that a build gives the same bytes.
  find_program(NORMCHECK_GZIP gzip)
  set(nc_man doc/normcheck.1)
  set(nc_changelog doc/changelog)
  set(nc_guide doc/guide.md)
  if(NORMCHECK_GZIP)
    foreach(doc normcheck.1 changelog guide.md)
      add_custom_command(OUTPUT ${doc}.gz
        COMMAND ${NORMCHECK_GZIP} -9nc ${PROJECT_SOURCE_DIR}/doc/${doc} > ${doc}.gz
        DEPENDS doc/${doc} VERBATIM)
    endforeach()
    add_custom_target(normcheck_gzip_docs ALL DEPENDS normcheck.1.gz changelog.gz guide.md.gz)
    set(nc_man ${CMAKE_CURRENT_BINARY_DIR}/normcheck.1.gz)
    set(nc_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    set(nc_guide ${CMAKE_CURRENT_BINARY_DIR}/guide.md.gz)
  endif()
  install(FILES ${nc_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${nc_changelog} ${nc_guide} doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME normcheck COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME normcheck)
set(CPACK_PACKAGE_VENDOR "the normcheck developers")
set(CPACK_PACKAGE_CONTACT "${NORMCHECK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
normcheck reads the text log of a numerical test run once and decides for
every test case whether the norm that the run computed agrees with the
norm that the log expects, within the tolerance that the log states. It
prints the verdict, or in its timing mode the CPU time of the run added to
a given number, and names the first failing test case on standard error.

It is meant to be called from CTest, shell scripts and CI, on logs from a
few lines to many gigabytes, and judges a run piped into it as it happens.
A CMake package gives the function normcheck_add_test() for CTest suites.]])
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  find_program(NORMCHECK_RPMBUILD rpmbuild)
  if(NORMCHECK_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
  endif()
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "${NORMCHECK_LICENSE}")
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/lib/cmake /usr/share/doc)

# The lintian override belongs to the .deb alone.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-generators.cmake)
include(CPack)
