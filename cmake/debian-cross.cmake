# Shared by the toolchain files beside it: a build for the Debian architecture whose GNU triplet
# is MARKETDAY_TRIPLET, with Debian's cross compiler g++-TRIPLET, its programs run by
# MARKETDAY_EMULATOR (qemu-user) when this machine cannot run them itself. Everything is linked
# statically, so qemu needs no copy of the target's libraries and i386 runs natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${MARKETDAY_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${MARKETDAY_TRIPLET}-gcc)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
if(MARKETDAY_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARKETDAY_EMULATOR})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MARKETDAY_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
