# Completes the LV2 description that JUCE's helper writes into the bundle after each build
# (run as: cmake -DBUNDLE=<path to "Dravik Orrel.lv2"> -P Lv2Description.cmake):
# - the plug-in is filed under filters (lv2:FilterPlugin), not only as a plug-in. The class
#   goes into the plug-in's data, not the manifest: lilv lists a plug-in once for every
#   class its manifest names;
# - the frequency, level and time controls carry their units, and "Low Freq", "High Freq",
#   "Rate", "Attack" and "Release" a logarithmic mapping, as the plug-in's own controls draw
#   them: LV2 knows no skew, so a host would otherwise sweep them linearly;
# - the empty e-mail and web links go: lilv would read each as the description file itself;
# - the plug-in's one program, which has no name, is not offered as a nameless preset.
# "Glow" and "Shush" hold a fraction (0 to 1) that the plug-in shows as a percentage; LV2's
# percent unit would have hosts show 0 to 1 %, so they are given no unit.

if (NOT EXISTS "${BUNDLE}/manifest.ttl" OR NOT EXISTS "${BUNDLE}/dsp.ttl")
    message (FATAL_ERROR "no LV2 description in ${BUNDLE}")
endif ()

set (plugin_uri "urn:kovrin:dravik-orrel")

#==============================================================================
file (READ "${BUNDLE}/manifest.ttl" manifest)

string (REGEX REPLACE "\n<${plugin_uri}:preset1>\n(\t[^\n]*\n)*" "" manifest "${manifest}")

file (WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

#==============================================================================
file (READ "${BUNDLE}/dsp.ttl" dsp)

string (REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:FilterPlugin ;\n\tdoap:name" dsp "${dsp}")
string (REPLACE "\t\tfoaf:homepage <> ;\n" "" dsp "${dsp}")
string (REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")

function (describe_parameter id extra)
    set (head "plug:${id}\n\ta lv2:Parameter ;\n")
    string (FIND "${dsp}" "${head}" at)
    if (at LESS 0)
        message (FATAL_ERROR "the LV2 description has no parameter ${id}")
    endif ()
    string (REPLACE "${head}" "${head}${extra}" updated "${dsp}")
    set (dsp "${updated}" PARENT_SCOPE)
endfunction ()

set (hertz "\tunits:unit units:hz ;\n\tlv2:portProperty pprop:logarithmic ;\n")
set (milliseconds "\tunits:unit units:ms ;\n\tlv2:portProperty pprop:logarithmic ;\n")
set (decibels "\tunits:unit units:db ;\n")

foreach (id wahlow wahhigh lfo_rate)
    describe_parameter (${id} "${hertz}")
endforeach ()
foreach (id env_attack env_release)
    describe_parameter (${id} "${milliseconds}")
endforeach ()
foreach (id output elec_presence elec_depth elec_air env_sensitivity)
    describe_parameter (${id} "${decibels}")
endforeach ()

file (WRITE "${BUNDLE}/dsp.ttl" "${dsp}")
