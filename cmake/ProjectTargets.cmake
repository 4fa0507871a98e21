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

# A console program that loads the plug-in's VST3 bundle through JUCE's hosting, as a
# DAW does: the host tool, the screenshot tool and the host tests.
#   dravik_add_bundle_host (target PRODUCT_NAME name SOURCES files... [LIBRARIES libs...])
function (dravik_add_bundle_host target)
    cmake_parse_arguments (ARG "" "PRODUCT_NAME" "SOURCES;LIBRARIES" ${ARGN})
    juce_add_console_app (${target} PRODUCT_NAME "${ARG_PRODUCT_NAME}")
    target_sources (${target} PRIVATE "${PROJECT_SOURCE_DIR}/tools/BundleHost.cpp" ${ARG_SOURCES})
    target_compile_definitions (${target} PRIVATE JUCE_PLUGINHOST_VST3=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0)
    target_link_libraries (${target} PRIVATE
        dravik_common
        juce::juce_audio_processors
        juce::juce_gui_basics
        juce::juce_recommended_config_flags
        ${ARG_LIBRARIES})
endfunction ()
