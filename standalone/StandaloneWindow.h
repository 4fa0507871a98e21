#pragma once

#include "look/LookAndFeel.h"
#include "standalone/StandaloneHolder.h"
#include "standalone/StandaloneTempo.h"

namespace dravik
{
/** The standalone program's window: a bar for the audio device and the input guard above
    the plug-in's own window, where the MIDI pedal is chosen or learned as in any host.

    The bar opens the audio and MIDI settings, takes the tempo (typed or tapped) and says which
    source sets it, says which audio device is playing (or why none is) and, while the input is
    muted against a feedback loop, offers to unmute it.
*/
class StandaloneWindow : public juce::DocumentWindow
{
public:
    StandaloneWindow (juce::StandalonePluginHolder&, bool jackWanted, StandaloneTempo&);
    ~StandaloneWindow() override;

    void closeButtonPressed() override;

    /** The line the bar shows about the audio device. */
    juce::String getDeviceStatus() const;

private:
    class Content;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace dravik
