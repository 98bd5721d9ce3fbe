# cmake -DNEWS=NEWS.md -DOUTPUT=FILE -DMAINTAINER="NAME <ADDRESS>" -P news_to_changelog.cmake
# Writes the release notes as a Debian changelog, newest version first:
#   studentdb (1.0.0) unstable; urgency=medium
#
#     * An item of the notes, its further lines
#       indented under it.
#
#    -- NAME <ADDRESS>  Tue, 22 Dec 2026 00:00:00 +0000
# NEWS.md has a heading "## VERSION (YYYY-MM-DD)" per version, first version
# first, each change an item "- ", its further lines indented by two spaces.

# The day of the week of a date, 0 for Sunday (Sakamoto's method).
function(day_of_week year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(${out} ${weekday} PARENT_SCOPE)
endfunction()

function(trailer date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${NEWS}: the date '${date}' is not YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(day ${CMAKE_MATCH_3})
  math(EXPR month "${CMAKE_MATCH_2}")  # "08" would read as octal elsewhere
  day_of_week(${year} ${month} ${day} weekday)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} dayName)
  math(EXPR index "${month} - 1")
  list(GET months ${index} monthName)
  set(${out} " -- ${MAINTAINER}  ${dayName}, ${day} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS "${NEWS}" lines ENCODING UTF-8)
set(entries "")
set(entry "")
set(date "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([^)]*)\\)$")
    if(NOT entry STREQUAL "")
      trailer("${date}" closing)
      string(PREPEND entries "${entry}\n${closing}\n\n")
    endif()
    set(date ${CMAKE_MATCH_2})
    set(entry "studentdb (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${NEWS}: the heading '${line}' is not '## VERSION (YYYY-MM-DD)'")
  elseif(entry STREQUAL "")
    # The introduction above the first version.
  elseif(line MATCHES "^- (.*)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${NEWS}: '${line}' is neither an item nor its continuation")
  endif()
endforeach()
if(entry STREQUAL "")
  message(FATAL_ERROR "${NEWS} names no version")
endif()
trailer("${date}" closing)
string(PREPEND entries "${entry}\n${closing}\n\n")
# One blank line between versions, none at the end.
string(REGEX REPLACE "\n+$" "\n" entries "${entries}")
file(WRITE "${OUTPUT}" "${entries}")
