/*
 * Holds a list of displays and the main display's id, and replaces both before the signal goes
 * out, so a listener reads matching values. Nothing checks that the id is in the list.
 */
#pragma once

#include "platform/display/ScreenSource.h"

// Displays set by the test; changes are announced like the real source does.
class FakeScreenSource : public ScreenSource
{
    Q_OBJECT
public:
    using ScreenSource::ScreenSource;

    QList<ScreenDescriptor> screens() const override { return m_screens; }
    quint32 mainDisplayId() const override { return m_mainDisplayId; }

    // Replaces the displays and announces the change.
    void setScreens(const QList<ScreenDescriptor>& screens, quint32 mainDisplayId)
    {
        m_screens = screens;
        m_mainDisplayId = mainDisplayId;
        emit screenParametersChanged();
    }

    static ScreenDescriptor display(quint32 id, const QRect& frame, const QString& name = {})
    {
        ScreenDescriptor screen;
        screen.displayId = id;
        screen.name = name.isEmpty() ? QStringLiteral("Display %1").arg(id) : name;
        // The id is padded to the 12 digits of the last group: 7 gives
        // 00000000-0000-0000-0000-000000000007, so different ids give different uuids.
        screen.uuid = QStringLiteral("00000000-0000-0000-0000-%1").arg(id, 12, 10, QLatin1Char('0'));
        screen.bounds = frame;
        screen.frame = frame;
        return screen;
    }

private:
    QList<ScreenDescriptor> m_screens;
    quint32 m_mainDisplayId = 0;
};
