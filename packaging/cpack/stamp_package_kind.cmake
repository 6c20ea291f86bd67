# Runs inside CPack once the layout is staged for a generator, before the package is built: sets
# the staged executable's package-kind marker to the generator's kind with the marker tool, which
# reads the marker back with the updater's own code and prints the kind the file now carries.
include("${CPACK_MORAVEL_TOOL_FILE}")

if(CPACK_GENERATOR STREQUAL "DEB")
  set(_kind deb)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(_kind rpm)
else()
  message(FATAL_ERROR "no package kind for the CPack generator '${CPACK_GENERATOR}'")
endif()

set(_executable "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_MORAVEL_EXECUTABLE}")
if(NOT EXISTS "${_executable}")
  message(FATAL_ERROR "the staged executable is missing: ${_executable}")
endif()
execute_process(COMMAND "${MORAVEL_PACKAGE_KIND_TOOL}" set "${_executable}" ${_kind}
                OUTPUT_VARIABLE _read_back OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _status)
if(NOT _status EQUAL 0 OR NOT _read_back STREQUAL _kind)
  message(FATAL_ERROR "could not stamp ${_executable} as ${_kind}: status ${_status}, reads '${_read_back}'")
endif()
message(STATUS "package-kind marker of ${_executable}: ${_read_back}")
