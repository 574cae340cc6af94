# Read by cpack for each generator: the .deb alone also carries the lintian
# override, which a plain install leaves out.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 nc_build)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${nc_build}" normcheck debian /)
endif()
