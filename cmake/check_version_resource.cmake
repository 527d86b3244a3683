# Checks a module DLL's version resource as the system's file properties read
# it: the numeric file and product versions and the version texts are
# VERSION's, and it names the product, the module and the licence.
#   cmake -DLIBRARY=... -DVERSION=1.2.3 -DWINDRES=... -P check_version_resource.cmake
execute_process(COMMAND ${WINDRES} -i ${LIBRARY} -O rc OUTPUT_VARIABLE resource RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "windres cannot read the resources of ${LIBRARY}")
endif()
string(REPLACE "." ", " numeric "${VERSION}")
get_filename_component(file ${LIBRARY} NAME)
set(expected
  "FILEVERSION ${numeric}, 0"
  "PRODUCTVERSION ${numeric}, 0"
  "VALUE \"FileVersion\", \"${VERSION}\""
  "VALUE \"ProductVersion\", \"${VERSION}\""
  "VALUE \"ProductName\", \"Orvex modules\""
  "VALUE \"OriginalFilename\", \"${file}\""
  "MIT License")
foreach(text ${expected})
  string(FIND "${resource}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY}: the version resource lacks '${text}':\n${resource}")
  endif()
endforeach()
