/*
 * Hosts the processor's editor inside a plain component that is attached to an X11 window. Size
 * flows outwards: a zoom or scale changes the editor, the component is fitted to it, and the host
 * is then asked to follow. The message thread must be claimed before the editor is created.
 */
#include "clap/ClapWindow.h"

#include "editor/ZelmarAudioProcessorEditor.h"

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
    // Listening starts last, so the sizing above asks the host for nothing.
    editor->addComponentListener (this);
}

ClapWindow::~ClapWindow()
{
    // Stops resize callbacks first; the processor must then hear of the editor's end while it
    // still exists.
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

// As the VST3's content scale: the host's scale multiplies with the window's own zoom.
bool ClapWindow::setScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    editor->setScaleFactor ((float) scale);
    fitToEditor();
    return true;
}

void ClapWindow::fitToEditor()
{
    // Includes the editor's transform: 800 by 600 scaled by 1.5 gives 1200 by 900.
    const auto bounds = editor->getBoundsInParent();

    // Unchanged sizes stop here, so repeated calls don't ask the host again.
    if (bounds.getWidth() == window.getWidth() && bounds.getHeight() == window.getHeight())
        return;

    window.setSize (bounds.getWidth(), bounds.getHeight());

    if (askForSize)
        askForSize (window.getWidth(), window.getHeight());
}

// The window keeps the size of its zoom, and the host's window follows it.
void ClapWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitToEditor();
}
} // namespace dravik
