#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// One backfill of a version's still, shared by every caller asking for that version meanwhile.
class StillBackfill : public QObject
{
    Q_OBJECT
public:
    StillBackfill(QString editId, int epoch)
        : m_editId(std::move(editId))
        , m_epoch(epoch)
    {
    }

    const QString& editId() const { return m_editId; }
    // The generation it began in.
    int epoch() const { return m_epoch; }
    bool isDone() const { return m_done; }
    const std::optional<QUrl>& result() const { return m_result; }

    void finish(std::optional<QUrl> result)
    {
        m_done = true;
        m_result = std::move(result);
        emit finished();
    }

signals:
    void finished();

private:
    QString m_editId;
    int m_epoch;
    bool m_done = false;
    std::optional<QUrl> m_result;
};
