#pragma once

#include "cards/CardHost.h"

#include <QList>
#include <QStringList>

// A card host that keeps the questions it is given and writes removals into a shared journal
// ("removed edit v1").
class RecordingCardHost : public CardHost
{
public:
    explicit RecordingCardHost(QStringList& journal)
        : m_journal(journal)
    {
    }

    QList<CardConfirmation> questions;

    void confirm(const CardConfirmation& confirmation) override { questions.append(confirmation); }
    void itemRemoved(const QString& kindName, const QString& refId) override
    {
        m_journal << QStringLiteral("removed %1 %2").arg(kindName, refId);
    }

private:
    QStringList& m_journal;
};
