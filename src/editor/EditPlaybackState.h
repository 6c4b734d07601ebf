#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Which saved version each display shows: running display id to the version's id. Written by
// the application's play and stop paths, read by the dock and the version cards. Held in memory
// only. Main thread; every assignment notifies.
class EditPlaybackState : public QObject
{
    Q_OBJECT
    // Known to QML as a property type of the views that are handed one.
    QML_ANONYMOUS
public:
    using EditIdsPerDisplay = QHash<quint32, QString>;

    static EditPlaybackState& shared();

    explicit EditPlaybackState(QObject* parent = nullptr);

    const EditIdsPerDisplay& editIdsPerDisplay() const { return m_editIdsPerDisplay; }
    void setEditIdsPerDisplay(EditIdsPerDisplay editIds);

signals:
    void editIdsPerDisplayChanged();

private:
    EditIdsPerDisplay m_editIdsPerDisplay;
};
