# What a release holds and the packages CPack makes of it: a zip of the 32-bit
# Windows DLLs, a gzipped tarball for 64-bit Linux (x86-64 and AArch64), and,
# where the package build asks for it (OX_PACKAGE_DEBIAN), a Debian package of
# the same files in the places a Debian system keeps them. Every part installs as a
# component of its own; the archives hold the archive components and the
# Debian package the Debian ones (CPackOxComponents.cmake picks them per
# generator), so a new part of the release is one install() rule with its
# folder and component, e.g.
#   install(DIRECTORY ${bundle} DESTINATION lib/lv2 COMPONENT lv2)
# and its component added to the lists below.
set(OX_INSTALL_MODULE_DIR modules)
set(OX_INSTALL_TOOL_DIR bin)
set(OX_INSTALL_DOC_DIR docs)
# The Debian package's places, under /usr; oxhost looks for modules in
# ../lib/orvex-modules beside itself (oxhost/module_search.h).
set(OX_DEBIAN_MODULE_DIR lib/orvex-modules)
set(OX_DEBIAN_DOC_DIR share/doc/orvex-modules)

option(OX_PACKAGE_DEBIAN "Make a Debian package beside the tarball (64-bit x86 Linux)" OFF)

# Components each kind of package holds. `lv2` comes from lv2/CMakeLists.txt;
# `finish` goes last: it strips what the others installed and makes the
# shared objects plain files (0644), as Debian keeps them.
set(OX_ARCHIVE_COMPONENTS modules tools lv2 licence manuals readme finish)
set(OX_DEBIAN_COMPONENTS tools lv2 debian finish)

# Every folder an install makes is 0755, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The module manuals go to every package; the other manuals describe tools
# that only the Linux packages carry.
set(OX_MODULE_MANUALS ${CMAKE_SOURCE_DIR}/docs/chorus.md ${CMAKE_SOURCE_DIR}/docs/drift.md)

# The licence as each package's README explains it (packaging/licence.txt).
function(ox_licence_note licence_file out)
  set(OX_LICENCE_FILE ${licence_file})
  file(READ ${CMAKE_SOURCE_DIR}/packaging/licence.txt note)
  string(CONFIGURE "${note}" note @ONLY)
  string(STRIP "${note}" note)
  set(${out} "${note}" PARENT_SCOPE)
endfunction()

# A package's README from packaging/README.<kind>.txt.in.
function(ox_package_readme kind licence_file out)
  ox_licence_note("${licence_file}" OX_README_LICENCE)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/README.${kind}.txt.in ${out} @ONLY)
endfunction()

# The man page of oxhost, converted from its manual at build time, so the two
# are one text (cmake/markdown_to_man.awk).
function(ox_oxhost_man_page)
  find_program(OX_AWK NAMES mawk gawk awk REQUIRED)
  set(page ${CMAKE_BINARY_DIR}/man/oxhost.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${OX_AWK} -v version=${PROJECT_VERSION} -f ${CMAKE_SOURCE_DIR}/cmake/markdown_to_man.awk
            ${CMAKE_SOURCE_DIR}/docs/oxhost.md > ${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/oxhost.md ${CMAKE_SOURCE_DIR}/cmake/markdown_to_man.awk
    COMMENT "Writing the man page oxhost.1 from docs/oxhost.md")
  add_custom_target(oxhost_man_page ALL DEPENDS ${page})
  set(OX_MAN_PAGE ${page} PARENT_SCOPE)
endfunction()

# Who makes the Debian package: DEBFULLNAME and DEBEMAIL, as Debian's own
# tools take them, else the name and address git knows for this tree, else
# the author of the commit the package is built from (a fresh clone on a
# build machine has no git identity of its own).
function(ox_debian_maintainer out)
  set(name "$ENV{DEBFULLNAME}")
  set(address "$ENV{DEBEMAIL}")
  find_package(Git QUIET)
  foreach(source "config;--get;user.name;config;--get;user.email" "log;-1;--format=%an;log;-1;--format=%ae")
    if(NOT GIT_FOUND OR NOT (name STREQUAL "" OR address STREQUAL ""))
      break()
    endif()
    list(SUBLIST source 0 3 ask_name)
    list(SUBLIST source 3 3 ask_address)
    if(name STREQUAL "")
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} ${ask_name}
                      OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(address STREQUAL "")
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} ${ask_address}
                      OUTPUT_VARIABLE address OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endforeach()
  if(name STREQUAL "" OR address STREQUAL "")
    message(FATAL_ERROR "The Debian package names who made it: set DEBFULLNAME and DEBEMAIL "
                        "(or git's user.name and user.email)")
  endif()
  set(${out} "${name} <${address}>" PARENT_SCOPE)
endfunction()

# The release's date in the Debian changelog: when VERSION last changed, else
# SOURCE_DATE_EPOCH or now.
function(ox_release_date out)
  set(date "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 "--date=format:%a, %d %b %Y %H:%M:%S %z"
                            --format=%cd -- VERSION
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(date STREQUAL "")
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# The pictures and sound examples the manuals link, beside the manuals in
# `destination`, so that the links work where they are installed.
function(ox_install_manual_media destination component)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/img DESTINATION ${destination} COMPONENT ${component}
          FILES_MATCHING PATTERN "*.png")
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/sounds DESTINATION ${destination} COMPONENT ${component}
          FILES_MATCHING PATTERN "*.ogg")
endfunction()

# What only the Debian package holds: the modules where oxhost finds them by
# name, the manuals, README, copyright and changelog under
# /usr/share/doc/orvex-modules, the man page and the bash completion.
function(ox_install_debian_files)
  find_program(OX_GZIP gzip REQUIRED)
  set(staging ${CMAKE_BINARY_DIR}/debian)
  ox_package_readme(debian "the file copyright beside this one" ${staging}/README)

  ox_licence_note("below" comment)
  string(REGEX REPLACE "\n" "\n " comment " ${comment}")
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
  set(OX_COPYRIGHT_LINE ${CMAKE_MATCH_1})
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " licence " ${licence}")
  set(OX_COPYRIGHT_COMMENT "${comment}")
  set(OX_COPYRIGHT_LICENCE "${licence}")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in ${staging}/copyright @ONLY)

  ox_debian_maintainer(OX_DEBIAN_MAINTAINER)
  ox_release_date(OX_RELEASE_DATE)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${staging}/changelog @ONLY)

  # Compressed as Debian keeps them: gzip -9, without a name or time inside.
  add_custom_command(OUTPUT ${staging}/changelog.gz ${staging}/oxhost.1.gz
    COMMAND ${OX_GZIP} -9nc ${staging}/changelog > ${staging}/changelog.gz
    COMMAND ${OX_GZIP} -9nc ${OX_MAN_PAGE} > ${staging}/oxhost.1.gz
    DEPENDS ${staging}/changelog ${OX_MAN_PAGE}
    COMMENT "Compressing the Debian changelog and the man page")
  add_custom_target(ox_debian_files ALL DEPENDS ${staging}/changelog.gz ${staging}/oxhost.1.gz)

  # The modules are in the LV2 bundle already; where oxhost finds them by name
  # are links to those (one copy of each, and no library that ldconfig would
  # be run for).
  set(ox_bundle_modules ../lv2/orvex-modules.lv2/modules)
  set(ox_links "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${OX_DEBIAN_MODULE_DIR}")
  install(CODE "file(MAKE_DIRECTORY \"${ox_links}\")" COMPONENT debian)
  foreach(module chorus drift)
    install(CODE "file(CREATE_LINK ${ox_bundle_modules}/${module}.so \"${ox_links}/${module}.so\" SYMBOLIC)"
            COMPONENT debian)
  endforeach()
  install(FILES ${OX_MODULE_MANUALS} ${CMAKE_SOURCE_DIR}/docs/oxhost.md ${staging}/README ${staging}/copyright
                ${staging}/changelog.gz
          DESTINATION ${OX_DEBIAN_DOC_DIR} COMPONENT debian)
  ox_install_manual_media(${OX_DEBIAN_DOC_DIR} debian)
  install(FILES ${staging}/oxhost.1.gz DESTINATION share/man/man1 COMPONENT debian)
  install(FILES ${CMAKE_SOURCE_DIR}/oxhost/oxhost.bash-completion DESTINATION share/bash-completion/completions
          RENAME oxhost COMPONENT debian)
endfunction()

function(ox_install_release)
  install(TARGETS drift chorus
    RUNTIME DESTINATION ${OX_INSTALL_MODULE_DIR} COMPONENT modules
    LIBRARY DESTINATION ${OX_INSTALL_MODULE_DIR} COMPONENT modules)
  # oxhost carries the host library inside it; beyond the C and C++ runtimes
  # it needs only the system's libsndfile, so it installs without a run path.
  if(TARGET oxhost)
    install(TARGETS oxhost RUNTIME DESTINATION ${OX_INSTALL_TOOL_DIR} COMPONENT tools)
    ox_oxhost_man_page()
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT licence)
  install(FILES ${OX_MODULE_MANUALS} DESTINATION ${OX_INSTALL_DOC_DIR} COMPONENT manuals)
  ox_install_manual_media(${OX_INSTALL_DOC_DIR} manuals)
  if(TARGET oxhost)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/oxhost.md DESTINATION ${OX_INSTALL_DOC_DIR} COMPONENT manuals OPTIONAL)
  endif()
  # Each archive says what it is in a README.txt at its top.
  if(WIN32)
    ox_package_readme(windows "LICENSE, beside this file" ${CMAKE_BINARY_DIR}/package/README.txt)
  else()
    ox_package_readme(linux "LICENSE, beside this file" ${CMAKE_BINARY_DIR}/package/README.txt)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION . COMPONENT readme)
  if(OX_PACKAGE_DEBIAN)
    if(NOT OX_LV2_INSTALL_DIR STREQUAL "lib/lv2")
      message(FATAL_ERROR "The Debian package keeps the LV2 bundle in /usr/lib/lv2 (OX_LV2_INSTALL_DIR lib/lv2)")
    endif()
    if(NOT TARGET oxhost)
      message(FATAL_ERROR "OX_PACKAGE_DEBIAN needs the host tools (a Linux build with OX_BUILD_HOST_TOOLS)")
    endif()
    ox_install_debian_files()
  endif()
  # Shared objects that a part installs as plain files (the LV2 bundle's) are
  # stripped like the installed targets when the install strips, and every
  # shared object is a plain file, not a program (0644). This component is
  # installed last, after every part's.
  if(NOT WIN32 AND CMAKE_STRIP)
    install(CODE "set(ox_strip \"${CMAKE_STRIP}\")" COMPONENT finish)
    install(CODE [[
      file(GLOB_RECURSE ox_shared_objects "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.so")
      foreach(object ${ox_shared_objects})
        if(IS_SYMLINK "${object}")
          continue()
        endif()
        if(CMAKE_INSTALL_DO_STRIP)
          execute_process(COMMAND "${ox_strip}" "${object}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
        file(CHMOD "${object}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endforeach()
    ]] COMPONENT finish)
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
# Which components each generator packs (read by CPackOxComponents.cmake).
set(CPACK_OX_BUILD_DIR ${CMAKE_BINARY_DIR})
set(CPACK_OX_ARCHIVE_COMPONENTS ${OX_ARCHIVE_COMPONENTS})
set(CPACK_OX_DEBIAN_COMPONENTS ${OX_DEBIAN_COMPONENTS})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackOxComponents.cmake)

if(OX_PACKAGE_DEBIAN)
  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  ox_debian_maintainer(CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analogue drift and stereo chorus modules, LV2 plug-ins and oxhost")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Two module libraries for Orvex, a modular audio host: an analogue drift,
a slowly wandering control value that imitates the pitch drift of
analogue oscillators, and a stereo chorus with two modulated voices.
Both come as LV2 plug-ins (Orvex Analogue Drift and Orvex Chorus, with
presets) for every LV2 host, and with oxhost, a host on the command
line that renders audio files through them.]=])
  # Dependencies as dpkg-shlibdeps finds them in the binaries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot-nox | gnuplot, lilv-utils")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
