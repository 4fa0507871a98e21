#include "tools/BundleHost.h"

#include <iostream>

// Loads a built or installed "Dravik Orrel.vst3" and prints what a DAW sees.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: dravik-host <path to .vst3 bundle>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto loaded = dravik::BundleHost::load (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    std::cout << dravik::BundleHost::describe (loaded);
    return loaded.instance != nullptr ? 0 : 1;
}
