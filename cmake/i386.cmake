# Debian i386: 32-bit x86, which an amd64 machine runs natively.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MARKETDAY_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
