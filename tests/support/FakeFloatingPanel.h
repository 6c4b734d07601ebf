#pragma once

#include "platform/window/FloatingPanel.h"

#include <QList>
#include <QString>

#include <limits>

// Records what its owner asks of a floating panel, in order ("frame", "show", "raise", "keyboard",
// "release", "hide", "reload").
class FakeFloatingPanel : public FloatingPanel
{
public:
    void setFrame(const QRect& frame) override
    {
        frames.append(frame);
        calls.append(QStringLiteral("frame"));
    }
    void show() override
    {
        onScreen = true;
        frontStamp = ++frontCounter();
        calls.append(QStringLiteral("show"));
    }
    void raise() override
    {
        if (onScreen)
            frontStamp = ++frontCounter();
        calls.append(QStringLiteral("raise"));
    }
    void requestKeyboard() override
    {
        calls.append(QStringLiteral("keyboard"));
        if (allowsKeyValue && onScreen)
            keyWindow = true;
    }
    void hide() override
    {
        onScreen = false;
        keyWindow = false;
        calls.append(QStringLiteral("hide"));
    }
    bool isVisible() const override { return onScreen; }
    bool allowsKey() const override { return allowsKeyValue; }
    void setAllowsKey(bool allows) override { allowsKeyValue = allows; }
    bool hasKeyboard() const override { return keyWindow; }
    void releaseKeyboard() override
    {
        calls.append(QStringLiteral("release"));
        keyWindow = false;
    }
    // Panels shown or raised later lie nearer the front, as on screen.
    int orderedIndex() const override { return onScreen ? std::numeric_limits<int>::max() - frontStamp : -1; }
    void reloadContent() override { calls.append(QStringLiteral("reload")); }
    void setKeptClear(const QRect& area) override { keptClear = area; }

    // Show and raise count shared by every fake panel of the process.
    static int& frontCounter()
    {
        static int counter = 0;
        return counter;
    }

    QList<QRect> frames;
    // The area last left to the windows beneath.
    QRect keptClear;
    QStringList calls;
    bool onScreen = false;
    bool allowsKeyValue = false;
    bool keyWindow = false;
    int frontStamp = 0;
};
