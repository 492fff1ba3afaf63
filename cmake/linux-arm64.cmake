# The module's arithmetic for 64-bit Arm Linux: the macOS module's processor,
# compiler and flags (clang-module-flags.cmake) on a system this machine can
# run under qemu-user. Linked statically against Debian's arm64 cross C and
# C++ libraries, so that qemu-aarch64 needs no Arm system tree. Only the
# arithmetic probe (tests/probe) is built this way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

include(${CMAKE_CURRENT_LIST_DIR}/clang-module-flags.cmake)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# The link step sees the compile flags too; -nostdinc++ has nothing to do there.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -Wno-unused-command-line-argument")

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
