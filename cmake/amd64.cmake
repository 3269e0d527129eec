# Debian amd64: x86_64, the machine's own, built like the others.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MARKETDAY_TRIPLET x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
