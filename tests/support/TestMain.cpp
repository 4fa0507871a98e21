#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The tests keep their settings (the window's default zoom) in a configuration folder
    // of their own, and the musician's presets in a data folder of their own: they neither
    // read nor change the user's. Programs the tests start inherit both.
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto configFolder = temporary.getNonexistentChildFile ("dravik-test-config", {}, false);
    const auto dataFolder = temporary.getNonexistentChildFile ("dravik-test-data", {}, false);
    configFolder.createDirectory();
    dataFolder.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", configFolder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", dataFolder.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    configFolder.deleteRecursively();
    dataFolder.deleteRecursively();
    return result;
}
