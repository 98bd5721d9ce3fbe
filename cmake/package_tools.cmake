# The tools the Debian package needs beyond a compiler and CMake: CPack's
# DEB generator reads each file's type with `file`, and dpkg-shlibdeps
# (in dpkg-dev) computes the package's dependencies from the program. A
# system with build-essential and cmake alone may lack them, so the
# configure names what is missing, and the package target, for which CPack
# reads this file again before it packs anything, stops with the same list.
set(studentdb_package_tools file dpkg-shlibdeps)
set(studentdb_package_tool_packages file dpkg-dev)

set(studentdb_missing_tools)
foreach(tool package IN ZIP_LISTS studentdb_package_tools studentdb_package_tool_packages)
  unset(studentdb_tool_path)
  find_program(studentdb_tool_path ${tool} NO_CACHE)
  if(NOT studentdb_tool_path)
    list(APPEND studentdb_missing_tools ${package})
  endif()
endforeach()
if(studentdb_missing_tools)
  list(JOIN studentdb_missing_tools " " studentdb_missing_tools)
  get_property(studentdb_role GLOBAL PROPERTY CMAKE_ROLE)
  if(studentdb_role STREQUAL "CPACK")
    message(FATAL_ERROR "The package needs ${studentdb_missing_tools}: "
      "apt-get install ${studentdb_missing_tools}")
  endif()
  message(NOTICE "The package (--target package) needs ${studentdb_missing_tools}: "
    "apt-get install ${studentdb_missing_tools}")
endif()
