#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QScreen;

// One connected display as the window system describes it.
struct ScreenDescriptor
{
    // Stable while the display stays connected; 0 means the display has no usable id.
    quint32 displayId = 0;
    // Localized name: EDID manufacturer and model when known, else the connector or monitor name.
    QString name;
    // Upper-case canonical UUID text that survives reconnection; empty when none can be made.
    QString uuid;
    // The window system's own bounds, turned from device pixels into the toolkit's global coordinates
    // (top-left origin); may be empty.
    QRect bounds;
    // The toolkit screen's geometry in the same coordinates.
    QRect frame;
    // The part of `frame` that the desktop's panels and docks leave free (the work area); empty
    // when unknown.
    QRect workArea;
    qreal backingScale = 1.0;
    // The toolkit screen, when there is one (fakes leave it empty).
    QScreen* screen = nullptr;

    bool operator==(const ScreenDescriptor&) const = default;
};

// The connected displays in screen order, and news of their changes.
class ScreenSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenSource() override = default;

    virtual QList<ScreenDescriptor> screens() const = 0;
    // The display that holds the primary screen; 0 when there is none.
    virtual quint32 mainDisplayId() const = 0;

signals:
    // Displays came, went, moved or changed size.
    void screenParametersChanged();
    // The desktop's panels or docks took or gave back room on a display.
    void workAreaChanged();
};
