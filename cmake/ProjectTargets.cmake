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
target_compile_options (dravik_common INTERFACE -ffp-contract=off -fno-fast-math)

# The JUCE modules every console host program of the project needs, compiled once into one
# static library instead of once per program: the host tool, the screenshot tool, the
# renderer and the host tests all link it. Debian's JUCE reads PNG, JPEG, FLAC and Ogg
# through the system's libraries, which come with it.
find_package (PkgConfig REQUIRED)
pkg_check_modules (DRAVIK_CODECS REQUIRED IMPORTED_TARGET GLOBAL flac vorbisenc vorbisfile vorbis ogg)

add_library (dravik_host_juce STATIC)
target_compile_definitions (dravik_host_juce PUBLIC
    JUCE_STANDALONE_APPLICATION=1 JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0)
target_link_libraries (dravik_host_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_basics
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        dravik_common
        juce::juce_recommended_config_flags
        PkgConfig::DRAVIK_CODECS)
# Extra compile options for these modules alone (the sanitizer build compiles them unoptimised).
set (DRAVIK_HOST_JUCE_OPTIONS "" CACHE STRING "Extra compile options for the hosts' JUCE modules")
target_compile_options (dravik_host_juce PRIVATE ${DRAVIK_HOST_JUCE_OPTIONS})
# The programs see the modules' headers and settings as the library was compiled with them,
# without compiling the modules' sources again.
target_compile_definitions (dravik_host_juce INTERFACE
    $<TARGET_GENEX_EVAL:dravik_host_juce,$<TARGET_PROPERTY:dravik_host_juce,COMPILE_DEFINITIONS>>)
target_include_directories (dravik_host_juce INTERFACE
    $<TARGET_GENEX_EVAL:dravik_host_juce,$<TARGET_PROPERTY:dravik_host_juce,INCLUDE_DIRECTORIES>>)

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
