# JUCE 8 comes from Debian's source package, unpacked by scripts/bootstrap.sh into
# a cache folder outside the work tree. It is added once, here.
if (NOT DRAVIK_JUCE_DIR)
    set (DRAVIK_JUCE_DIR "$ENV{HOME}/.cache/dravik-orrel/juce-8.0.6+ds-2")
endif ()

if (NOT EXISTS "${DRAVIK_JUCE_DIR}/CMakeLists.txt")
    message (FATAL_ERROR "JUCE not found at ${DRAVIK_JUCE_DIR}: run scripts/bootstrap.sh first")
endif ()

add_subdirectory ("${DRAVIK_JUCE_DIR}" juce EXCLUDE_FROM_ALL)

# While JUCE builds its own tool for this machine it clears pkg-config's search path, and leaves
# it cleared: a cross build sets its own again, or every library found after this point would
# be this machine's.
if (CMAKE_CROSSCOMPILING AND DEFINED DRAVIK_PKG_CONFIG_LIBDIR)
    set (ENV{PKG_CONFIG_LIBDIR} "${DRAVIK_PKG_CONFIG_LIBDIR}")
endif ()
