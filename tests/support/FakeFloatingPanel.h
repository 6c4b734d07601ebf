#pragma once

#include "platform/window/FloatingPanel.h"

#include <QList>
#include <QString>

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
        calls.append(QStringLiteral("front"));
    }
    void makeKeyWindow() override { calls.append(QStringLiteral("key")); }
    void orderOut() override
    {
        onScreen = false;
        calls.append(QStringLiteral("out"));
    }
    bool isOnScreen() const override { return onScreen; }
    bool allowsKey() const override { return allowsKeyValue; }
    void setAllowsKey(bool allows) override { allowsKeyValue = allows; }

    QList<QRect> frames;
    QStringList calls;
    bool onScreen = false;
    bool allowsKeyValue = false;
};
