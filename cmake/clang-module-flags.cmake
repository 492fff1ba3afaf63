# The compiler and the flags of the macOS module, shared by the 64-bit Arm
# Linux build of its arithmetic (linux-arm64.cmake) so that both compile the
# same sources the same way. The module includes only compiler-provided C
# headers.
find_program(CMAKE_C_COMPILER NAMES clang-14 clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_FLAGS_INIT "-ffreestanding")
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding -nostdinc++")

# Nothing the compiler checks is linked: a freestanding main has C++ linkage.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
