#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

struct xcb_connection_t;

// One RandR monitor: a named rectangle of an X screen, backed by zero or more outputs.
struct RandrMonitor
{
    // The outputs' connector names and raw EDID blobs (empty when an output has none).
    struct Output
    {
        QString connectorName;
        QByteArray edid;
    };

    // The monitor's name atom; the same name always maps to the same atom while the server runs.
    quint32 nameAtom = 0;
    QString name;
    QRect geometry;
    bool isPrimary = false;
    QList<Output> outputs;

    // The active monitors of every X screen of the connection; empty without RandR 1.5.
    static QList<RandrMonitor> queryAll(xcb_connection_t* connection);
    // The server speaks RandR 1.5, which lists monitors.
    static bool hasMonitorsRequest(xcb_connection_t* connection);
};
