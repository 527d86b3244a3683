# 64-bit ARM Linux (AArch64) from Debian's cross compiler; programs, the
# tests and the LV2 Turtle writer among them, run under qemu-user with the
# cross compiler's runtime as their root. libsndfile comes from Debian's
# arm64 packages through multi-arch.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Headers: the target's own first, then the system's architecture-independent
# ones (lv2-dev, libcli11-dev, libsndfile's sndfile.h).
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# The C library the loader there belongs to is found first: libsndfile for
# arm64 brings Debian's multi-arch libc6:arm64 into /lib/aarch64-linux-gnu,
# of another build than the cross loader, and the two together hang a
# forked child (GoogleTest's death tests).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
