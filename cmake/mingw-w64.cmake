# Cross-builds the Windows program with Debian's mingw-w64 (the POSIX thread
# model, which the C++ threads of the tests need), linked statically so that
# studentdb.exe runs with no DLLs beside it. Programs built here run under
# wine when it is installed, so ctest can run the tests on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STUDENTDB_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STUDENTDB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STUDENTDB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STUDENTDB_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross compiler's own tree only; tools
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${STUDENTDB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(STUDENTDB_WINE NAMES wine wine64)
if(STUDENTDB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STUDENTDB_WINE})
endif()
