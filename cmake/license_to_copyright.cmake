# cmake -DLICENSE=LICENSE -DOUTPUT=FILE -P license_to_copyright.cmake
# Writes Debian's machine-readable copyright file for the whole program,
# with the license's text from LICENSE. Its holder and years come from the
# license's "Copyright (c) YEARS HOLDER" line. Debian's short name for the
# MIT license in this text is Expat.
file(STRINGS "${LICENSE}" lines)
set(holder "")
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(holder STREQUAL "")
    # The title above the copyright line.
  elseif(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "${LICENSE} has no 'Copyright (c) ...' line")
endif()
# The blank line after the copyright line.
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: studentdb

Files: *
Copyright: ${holder}
License: Expat
${body}")
