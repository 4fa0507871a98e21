# Builds the product for 64-bit Arm boards (Raspberry Pi 4 and 5 class) running Debian 12, on an
# x86-64 Debian 12 machine: Debian's cross compilers, and Debian's arm64 libraries installed beside
# the machine's own (multiarch, /usr/lib/aarch64-linux-gnu). `make arm64` installs both (scripts/bootstrap.sh --arm64).
#
#   cmake -S . -B build/arm64 --toolchain cmake/aarch64-linux-gnu.cmake      (make build/arm64/build.ninja)
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross C library first, then the machine's own folders, where CMake looks only in the arm64
# multiarch subfolders for libraries and packages; programs the build runs are the machine's own.
set (CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads only the arm64 libraries' descriptions (and the architecture-free ones, such as
# the LV2 headers'), never the machine's own; Debian's arm64 pkg-config (pkgconf's arm64 name,
# which the arm64 -dev packages bring) also knows which of their folders are the system's. JUCE's
# own build tool, compiled for this machine during configuration, gets the machine's settings
# back: JUCE clears the search path for it, and cmake/FindBootstrappedJuce.cmake sets it again.
set (DRAVIK_PKG_CONFIG_LIBDIR "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set (ENV{PKG_CONFIG_LIBDIR} "${DRAVIK_PKG_CONFIG_LIBDIR}")
set (ENV{PKG_CONFIG_PATH} "")
unset (ENV{PKG_CONFIG_SYSROOT_DIR})
set (PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")

# The same arithmetic as on x86-64: GCC fuses a * b + c into one rounding on AArch64 unless told
# not to, which would change the sound in the last bits. The plug-in's own targets ask for it
# themselves (dravik_common); this covers every other one (the hosts, JUCE's helpers). A
# CMAKE_CXX_FLAGS given when configuring replaces these, so the Makefile's flags carry it too.
set (CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set (CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# Segments aligned for 16 KiB pages, which the Raspberry Pi 5's kernel uses, and so for 4 KiB ones
# as well: a binary laid out for 4 KiB pages only does not load on a 16 KiB kernel.
foreach (kind EXE SHARED MODULE)
    set (CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-z,max-page-size=16384")
endforeach ()

# The programs that the build itself runs (the LV2 description and the VST3 presets are written
# by the plug-in's own code after each link) run in user-mode emulation, on the arm64 C library
# and libraries that Debian installs beside the machine's own: the same ones a Debian 12 board
# has. "-L /" keeps qemu from looking for them in a folder of its own.
find_program (DRAVIK_QEMU_AARCH64 qemu-aarch64-static)
if (NOT DRAVIK_QEMU_AARCH64)
    message (FATAL_ERROR "qemu-aarch64-static is missing: install the Debian package qemu-user-static (make arm64 installs it)")
endif ()
set (CMAKE_CROSSCOMPILING_EMULATOR "${DRAVIK_QEMU_AARCH64};-L;/")
