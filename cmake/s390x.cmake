# Debian s390x: 64-bit IBM Z, big-endian.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MARKETDAY_TRIPLET s390x-linux-gnu)
set(MARKETDAY_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
