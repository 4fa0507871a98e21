#include "clap/ClapWindow.h"

#include "editor/ZelmarAudioProcessorEditor.h"
#include "plugin/StateKeys.h"

#include <cmath>

namespace dravik
{
ClapWindow::ClapWindow (ZelmarAudioProcessor& p, std::function<void (int, int)> ask)
    : processor (p)
    , askForSize (std::move (ask))
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    editor.reset (processor.createEditorIfNeeded());
    window.setOpaque (true);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    editor->addComponentListener (this);
}

ClapWindow::~ClapWindow()
{
    editor->removeComponentListener (this);
    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

bool ClapWindow::setParent (unsigned long x11Window)
{
    if (x11Window == 0)
        return false;

    window.addToDesktop (0, reinterpret_cast<void*> (x11Window));
    return window.isOnDesktop();
}

void ClapWindow::setVisible (bool shouldBeVisible)
{
    window.setVisible (shouldBeVisible);
}

bool ClapWindow::setScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    const auto& offered = stateKeys::zoomPercents;
    const auto wanted = scale * 100.0;
    auto nearest = offered.front();

    for (const auto percent : offered)
        if (std::abs (percent - wanted) < std::abs (nearest - wanted))
            nearest = percent;

    dynamic_cast<ZelmarAudioProcessorEditor&> (*editor).setZoom (nearest);
    return true;
}

// The window keeps the size of its zoom, and the host's window follows it.
void ClapWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    window.setSize (editor->getWidth(), editor->getHeight());

    if (askForSize)
        askForSize (window.getWidth(), window.getHeight());
}
} // namespace dravik
