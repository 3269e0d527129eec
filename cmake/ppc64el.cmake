# Debian ppc64el: 64-bit POWER, little-endian.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(MARKETDAY_TRIPLET powerpc64le-linux-gnu)
set(MARKETDAY_EMULATOR qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
