# What every target of the project shares, as one interface target:
# - the project root as the include root ("plugin/…", "dsp/…", "tools/…");
# - JUCE's module folder, for the JUCE headers that the plug-in's headers include (the
#   plug-in links JUCE's modules privately, so they pass no include path on);
# - arithmetic that is bit-for-bit repeatable: no fused multiply-adds and no fast-math
#   reassociation, on every target that processes audio. The sound is defined to the bit.
add_library (dravik_common INTERFACE)
target_include_directories (dravik_common INTERFACE
    "${PROJECT_SOURCE_DIR}"
    "$<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>")
target_compile_options (dravik_common INTERFACE -ffp-contract=off -fno-fast-math -ffunction-sections -fdata-sections)
target_link_options (dravik_common INTERFACE -Wl,--gc-sections)

# The console host programs of the project (the host tool, the screenshot tool, the renderer and
# the host tests) load the plug-in's VST3 or LV2 bundle through JUCE's hosting. They use the very
# JUCE the plug-in is built on, compiled once per build tree: the plug-in's shared code carries
# the hosting and the modules they need beside its own (CMakeLists.txt), and they link it. Debian's
# JUCE reads PNG, JPEG, FLAC and Ogg through the system's libraries, which come with it.
find_package (PkgConfig REQUIRED)
pkg_check_modules (DRAVIK_CODECS REQUIRED IMPORTED_TARGET GLOBAL flac vorbisenc vorbisfile vorbis ogg)

add_library (dravik_host_juce INTERFACE)
target_link_libraries (dravik_host_juce INTERFACE DravikOrrel PkgConfig::DRAVIK_CODECS)
# The programs see JUCE's headers and settings as the shared code was compiled with them.
target_compile_definitions (dravik_host_juce INTERFACE
    $<TARGET_GENEX_EVAL:DravikOrrel,$<TARGET_PROPERTY:DravikOrrel,COMPILE_DEFINITIONS>>)
target_include_directories (dravik_host_juce INTERFACE
    $<TARGET_GENEX_EVAL:DravikOrrel,$<TARGET_PROPERTY:DravikOrrel,INCLUDE_DIRECTORIES>>)

# A console program that loads the plug-in's VST3 or LV2 bundle through JUCE's hosting, as a
# DAW does: the host tool, the screenshot tool, the renderer and the host tests.
#   dravik_add_bundle_host (target SOURCES files... [LIBRARIES libs...])
function (dravik_add_bundle_host target)
    cmake_parse_arguments (ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable (${target})
    set_target_properties (${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}_artefacts/$<CONFIG>")
    target_sources (${target} PRIVATE "${PROJECT_SOURCE_DIR}/tools/BundleHost.cpp" ${ARG_SOURCES})
    target_link_libraries (${target} PRIVATE dravik_host_juce ${ARG_LIBRARIES})
endfunction ()
