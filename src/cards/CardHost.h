#pragma once

#include "cards/CardConfirmation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a card asks of the panel that shows it beyond the services it is handed: putting a
// question to the user, and dropping the panel's selection of an item the card removed. The dock
// implements it. Main thread only.
class CardHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock hands its host to the cards")

public:
    using QObject::QObject;

    // Shows the question, or queues it behind the one on screen.
    virtual void confirm(const CardConfirmation& confirmation) = 0;
    // The item ("userVideo" or "edit" and its reference) left its library: the selection goes
    // only while it still is that item.
    Q_INVOKABLE virtual void itemRemoved(const QString& kindName, const QString& refId) = 0;
};
