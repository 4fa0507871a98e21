// Writes the LV2 bundle's description (manifest.ttl, dsp.ttl, presets.ttl) from the plug-in's
// own parameter layout and factory presets, beside the DSP binary the build put there.
//
//   dravik_lv2_describe BUNDLE DSP_BINARY_NAME UI_BINARY_NAME

#include "lv2/Lv2Description.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: dravik_lv2_describe BUNDLE DSP_BINARY_NAME UI_BINARY_NAME" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    return dravik::lv2::Lv2Description::writeBundle (bundle, argv[2], argv[3]) ? 0 : 1;
}
