# Installs the build in BUILD_DIR under a fresh PREFIX, as a user would, and
# checks that the program and its manual page land where they belong and
# that the installed program runs.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(installed bin/studentdb share/man/man1/studentdb.1)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "${installed} is not installed under ${PREFIX}")
  endif()
endforeach()
file(READ "${PREFIX}/share/man/man1/studentdb.1" installedPage)
file(READ "${SOURCE_DIR}/studentdb.1" sourcePage)
if(NOT installedPage STREQUAL sourcePage)
  message(FATAL_ERROR "the installed manual page differs from studentdb.1")
endif()
execute_process(COMMAND "${PREFIX}/bin/studentdb" --version
  RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^studentdb ${VERSION}\n")
  message(FATAL_ERROR "the installed program answers --version with ${result}: ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
