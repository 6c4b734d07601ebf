#pragma once

#include <QRect>

// A floating panel kept above ordinary windows on every desktop, as its owner sees it. Frames are
// global coordinates with a top-left origin, in Qt's device-independent pixels.
class FloatingPanel
{
public:
    virtual ~FloatingPanel() = default;

    // Moves and resizes the panel and redraws it at once.
    virtual void setFrame(const QRect& frame) = 0;
    // Shows the panel in front of other windows without activating the application; a panel
    // already shown comes to the front.
    virtual void show() = 0;
    // Brings a shown panel in front of other windows, without activating the application.
    virtual void raise() = 0;
    // Gives the panel the keyboard, when it may take it (allowsKey).
    virtual void requestKeyboard() = 0;
    // Hides the panel; it keeps its content and can be shown again.
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;

    // Whether the panel may take keyboard focus; false by default.
    virtual bool allowsKey() const = 0;
    virtual void setAllowsKey(bool allows) = 0;

    // Whether the panel has the keyboard now.
    virtual bool hasKeyboard() const { return false; }
    // Gives up the keyboard when the panel has it.
    virtual void releaseKeyboard() {}
    // The panel's place among the application's panels on screen, 0 in front; -1 when it is not
    // on screen or the window system does not say.
    virtual int orderedIndex() const { return -1; }
    // Builds the panel's content anew from its source, with the same inputs.
    virtual void reloadContent() {}
    // Leaves `area` (the panel's own coordinates) to the windows beneath it: there the panel
    // neither draws nor takes clicks. Empty: the whole panel is its own.
    virtual void setKeptClear(const QRect& area) { Q_UNUSED(area) }
    // The area last left to the windows beneath; empty when none is.
    virtual QRect keptClearArea() const { return {}; }
};
