#pragma once

#include <QObject>

// Reports left and right mouse-button presses that land outside every visible window of this
// application that takes input: clicks into other applications or on the desktop. A press on the
// empty area of one of its panels is none, even where the panel leaves it to what lies beneath. It
// watches without grabbing, so the click still reaches whatever was clicked. Exists only while wanted.
class OutsideClickMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~OutsideClickMonitor() override = default;

signals:
    void outsideClick();
};
