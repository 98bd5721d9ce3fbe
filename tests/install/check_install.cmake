# Installs the build in BUILD_DIR under a fresh PREFIX, as a user would, and
# checks that the program, its manual page and its bash completion land
# where they belong, that the installed program runs, and that bash takes
# the installed completion.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(completion share/bash-completion/completions/studentdb)
foreach(installed bin/studentdb share/man/man1/studentdb.1 ${completion})
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "${installed} is not installed under ${PREFIX}")
  endif()
endforeach()
foreach(pair "share/man/man1/studentdb.1=studentdb.1" "${completion}=completion/studentdb.bash")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed)
  list(GET pair 1 source)
  file(READ "${PREFIX}/${installed}" installedText)
  file(READ "${SOURCE_DIR}/${source}" sourceText)
  if(NOT installedText STREQUAL sourceText)
    message(FATAL_ERROR "the installed ${installed} differs from ${source}")
  endif()
endforeach()
# As the README has bash load it from ~/.bashrc.
execute_process(COMMAND bash -c "source \"$1\" && complete -p studentdb" bash "${PREFIX}/${completion}"
  RESULT_VARIABLE result OUTPUT_VARIABLE completeLine)
if(NOT result EQUAL 0 OR NOT completeLine MATCHES "-F _studentdb studentdb")
  message(FATAL_ERROR "bash takes no completion for studentdb from ${completion}: ${result} ${completeLine}")
endif()
# bash-completion finds it by itself in the user's folder, which the prefix
# ~/.local gives: $XDG_DATA_HOME/bash-completion/completions.
set(loader /usr/share/bash-completion/bash_completion)
if(EXISTS ${loader})
  execute_process(COMMAND env -i PATH=/usr/bin:/bin HOME=${PREFIX}/nohome XDG_DATA_HOME=${PREFIX}/share
      bash -c "source ${loader} && __load_completion studentdb && complete -p studentdb"
    RESULT_VARIABLE result OUTPUT_VARIABLE completeLine)
  if(NOT result EQUAL 0 OR NOT completeLine MATCHES "-F _studentdb studentdb")
    message(FATAL_ERROR "bash-completion does not load ${completion}: ${result} ${completeLine}")
  endif()
else()
  message(STATUS "no ${loader} here: bash-completion's own lookup is not checked")
endif()
execute_process(COMMAND "${PREFIX}/bin/studentdb" --version
  RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^studentdb ${VERSION}\n")
  message(FATAL_ERROR "the installed program answers --version with ${result}: ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
