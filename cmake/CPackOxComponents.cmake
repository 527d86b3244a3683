# Read by CPack for each generator it runs: the archives (ZIP, TGZ) pack the
# release in their own layout, the Debian package the files in a Debian
# system's places (cmake/OxRelease.cmake lists the components of each).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ox_components ${CPACK_OX_DEBIAN_COMPONENTS})
else()
  set(ox_components ${CPACK_OX_ARCHIVE_COMPONENTS})
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(ox_component ${ox_components})
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_OX_BUILD_DIR}" "${CPACK_PACKAGE_NAME}" "${ox_component}" "/")
endforeach()
