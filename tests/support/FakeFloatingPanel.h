#pragma once

#include "platform/window/FloatingPanel.h"

#include <QList>
#include <QString>

#include <limits>

// Records what its owner asks of a floating panel, in order ("frame", "front", "key", "out").
class FakeFloatingPanel : public FloatingPanel
{
public:
    void setFrame(const QRect& frame) override
    {
        frames.append(frame);
        calls.append(QStringLiteral("frame"));
    }
    void orderFrontRegardless() override
    {
        onScreen = true;
        frontStamp = ++frontCounter();
        calls.append(QStringLiteral("front"));
    }
    void makeKeyWindow() override
    {
        calls.append(QStringLiteral("key"));
        if (allowsKeyValue && onScreen)
            keyWindow = true;
    }
    void orderOut() override
    {
        onScreen = false;
        keyWindow = false;
        calls.append(QStringLiteral("out"));
    }
    bool isOnScreen() const override { return onScreen; }
    bool allowsKey() const override { return allowsKeyValue; }
    void setAllowsKey(bool allows) override { allowsKeyValue = allows; }
    bool isKeyWindow() const override { return keyWindow; }
    void resignKeyWindow() override
    {
        calls.append(QStringLiteral("resign"));
        keyWindow = false;
    }
    // Panels ordered front later lie nearer the front, as on screen.
    int orderedIndex() const override { return onScreen ? std::numeric_limits<int>::max() - frontStamp : -1; }
    void reloadContent() override { calls.append(QStringLiteral("reload")); }

    // Ordered-front count shared by every fake panel of the process.
    static int& frontCounter()
    {
        static int counter = 0;
        return counter;
    }

    QList<QRect> frames;
    QStringList calls;
    bool onScreen = false;
    bool allowsKeyValue = false;
    bool keyWindow = false;
    int frontStamp = 0;
};
