/*
 * A save made through createEdit() is recorded at once and then suspended, and open() resumes it
 * to return an edit or throw.
 */
#pragma once

#include "editor/AdjustSession.h"
#include "editor/LoopEdit.h"
#include "platform/core/Error.h"

#include <QObject>

#include <QCoroSignal>

// Stands in for the edit library: records each save and ends it when the test says how.
class SaveGate : public QObject
{
    Q_OBJECT
public:
    struct Call
    {
        QString loopId;
        double speed = 0;
        QString lookId;
        double strength = 0;
        QString name;
    };

    QList<Call> calls;
    std::function<void(double)> progress;
    // Empty: the save succeeds with `editId`.
    QString failure;
    QString editId = QStringLiteral("edit-7");

    AdjustSession::CreateEdit createEdit()
    {
        // The function keeps a pointer to this gate, so the gate must outlive every session that
        // was given it.
        return [this](QString loopId, double speed, QString lookId, double strength, QString name,
                      std::function<void(double)> report) -> QCoro::Task<LoopEdit> {
            calls << Call{loopId, speed, lookId, strength, name};
            progress = report;
            // Only saves already waiting here are released, so open() has to follow the save;
            // `failure` and `editId` are read afterwards and can be set until then.
            co_await qCoro(this, &SaveGate::opened);
            if (!failure.isEmpty())
                throw Error(failure);
            LoopEdit edit;
            edit.id = editId;
            edit.sourceLoopId = loopId;
            edit.name = name;
            co_return edit;
        };
    }

    void open() { emit opened(); }

signals:
    void opened();
};
