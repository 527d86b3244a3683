# What a release holds and the package CPack makes of it: a zip of the 32-bit
# Windows DLLs, a gzipped tarball for 64-bit Linux (x86-64 and AArch64). Every part installs as a
# component of its own and the archive holds all components, so a new part of
# the release is one install() rule with its folder and component, e.g.
#   install(DIRECTORY ${bundle} DESTINATION lib/lv2 COMPONENT lv2)
set(OX_INSTALL_MODULE_DIR modules)
set(OX_INSTALL_TOOL_DIR bin)
set(OX_INSTALL_DOC_DIR docs)

# The module manuals go to every package; the other manuals describe tools
# that only the Linux package carries.
set(OX_MODULE_MANUALS ${CMAKE_SOURCE_DIR}/docs/chorus.md ${CMAKE_SOURCE_DIR}/docs/drift.md)

function(ox_install_release)
  install(TARGETS drift chorus
    RUNTIME DESTINATION ${OX_INSTALL_MODULE_DIR} COMPONENT modules
    LIBRARY DESTINATION ${OX_INSTALL_MODULE_DIR} COMPONENT modules)
  # oxhost carries the host library inside it; beyond the C and C++ runtimes
  # it needs only the system's libsndfile, so it installs without a run path.
  if(TARGET oxhost)
    install(TARGETS oxhost RUNTIME DESTINATION ${OX_INSTALL_TOOL_DIR} COMPONENT tools)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT licence)
  install(FILES ${OX_MODULE_MANUALS} DESTINATION ${OX_INSTALL_DOC_DIR} COMPONENT manuals)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/img DESTINATION ${OX_INSTALL_DOC_DIR} COMPONENT manuals
    FILES_MATCHING PATTERN "*.png")
  if(TARGET oxhost)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/oxhost.md DESTINATION ${OX_INSTALL_DOC_DIR} COMPONENT manuals OPTIONAL)
  endif()
  # Shared objects that a part installs as plain files (the LV2 bundle's) are
  # stripped like the installed targets when the install strips. This rule
  # comes last, after every part's rules.
  if(NOT WIN32 AND CMAKE_STRIP)
    install(CODE "set(ox_strip \"${CMAKE_STRIP}\")")
    install(CODE [[
      if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE ox_shared_objects "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.so")
        foreach(object ${ox_shared_objects})
          execute_process(COMMAND "${ox_strip}" "${object}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
      endif()
    ]])
  endif()
endfunction()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(ox_package_architecture aarch64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ox_package_architecture x86_64)
else()
  set(ox_package_architecture x86)
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(ox_package_system windows)
else()
  set(CPACK_GENERATOR TGZ)
  set(ox_package_system linux)
endif()
set(CPACK_PACKAGE_NAME orvex-modules)
set(CPACK_PACKAGE_VENDOR "the Orvex modules authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME orvex-modules-${PROJECT_VERSION}-${ox_package_system}-${ox_package_architecture})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
