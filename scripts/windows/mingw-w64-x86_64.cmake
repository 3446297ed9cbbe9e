# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model:
# Qt 6 needs std::thread and std::mutex, which the win32 model lacks).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TQM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TQM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TQM_MINGW_TRIPLET}-windres)

# Libraries and packages only from the MinGW tree and the prefixes given on the
# command line (CMAKE_PREFIX_PATH: the Windows Qt); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TQM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
