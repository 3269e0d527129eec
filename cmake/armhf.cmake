# Debian armhf: 32-bit ARM with hardware floating point.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MARKETDAY_TRIPLET arm-linux-gnueabihf)
set(MARKETDAY_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
