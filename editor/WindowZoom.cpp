#include "editor/WindowZoom.h"

#include "plugin/SavedStateText.h"

#include <cmath>

namespace dravik
{
namespace
{
    const char* const zoomKey = "zoom";

    // Far more than the few lines the window writes; anything larger is not ours.
    constexpr juce::int64 largestSettingsBytes = 64 * 1024;

    // The file is read only when it is text the framework's XML reader can take safely:
    // a document type could make it expand entities without end.
    bool isSafeToRead (const juce::File& settings)
    {
        if (! settings.existsAsFile() || settings.getSize() > largestSettingsBytes)
            return false;

        juce::MemoryBlock bytes;

        if (! settings.loadFileAsData (bytes) ||
            ! isWellFormedUtf8 (static_cast<const unsigned char*> (bytes.getData()), (int) bytes.getSize()))
            return false;

        return ! textDeclaresDocumentType (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1; // written only when asked, never from a timer
        options.processLock = nullptr;
        return options;
    }
} // namespace

int WindowZoom::sideFor (int percent) noexcept
{
    return (int) std::lround (designedSide * (double) percent / 100.0);
}

float WindowZoom::clampHostScale (float hostScale) noexcept
{
    if (! std::isfinite (hostScale) || hostScale <= 0.0f)
        return 1.0f;

    return juce::jlimit (smallestHostScale, largestHostScale, hostScale);
}

int WindowZoom::loadDefault (const juce::File& settings)
{
    if (! isSafeToRead (settings))
        return unzoomed;

    const juce::PropertiesFile file (settings, settingsOptions());
    return parse (file.getValue (zoomKey)).value_or (unzoomed);
}

bool WindowZoom::storeDefault (const juce::File& settings, int percent)
{
    if (! isOffered (percent))
        return false;

    if (settings.existsAsFile() && ! isSafeToRead (settings))
        settings.deleteFile();

    juce::PropertiesFile file (settings, settingsOptions());
    file.setValue (zoomKey, percent);
    return file.save();
}

juce::File WindowZoom::settingsFile()
{
    // The framework reads the configuration folder from ~/.config alone; the desktop's
    // own setting comes first when it names an absolute folder.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath (fromEnvironment)
                            ? juce::File (fromEnvironment)
                            : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return folder.getChildFile ("Dravik Orrel").getChildFile ("window.settings");
}
} // namespace dravik
