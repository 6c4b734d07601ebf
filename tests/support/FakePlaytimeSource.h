#pragma once

#include "telemetry/PlaytimeSource.h"

#include <QList>

// Stands in for the wallpaper engine and the catalog: tests set what renders and what the
// catalog holds, and it announces each change like the real ones.
class FakePlaytimeSource final : public PlaytimeSource
{
    Q_OBJECT
public:
    QSet<quint32> renderingDisplays() const override { return m_rendering; }
    QHash<quint32, QString> loopIdsPerDisplay() const override { return m_loopIds; }
    qsizetype catalogLoopCount() const override { return m_loops.size(); }
    std::optional<Loop> catalogLoop(const QString& loopId) const override
    {
        const auto found = m_index.constFind(loopId);
        return found == m_index.cend() ? std::nullopt : std::optional<Loop>(m_loops[*found]);
    }

    // Every display in the map renders its loop; every other display renders nothing.
    void show(const QHash<quint32, QString>& loopIds)
    {
        m_loopIds = loopIds;
        emit loopIdsPerDisplayChanged();
        m_rendering = QSet<quint32>(loopIds.keyBegin(), loopIds.keyEnd());
        emit renderingDisplaysChanged();
    }
    void setRendering(const QSet<quint32>& displays)
    {
        m_rendering = displays;
        emit renderingDisplaysChanged();
    }
    void setLoopIds(const QHash<quint32, QString>& loopIds)
    {
        m_loopIds = loopIds;
        emit loopIdsPerDisplayChanged();
    }
    void setCatalog(const QList<Loop>& loops)
    {
        m_loops = loops;
        m_index.clear();
        for (qsizetype index = 0; index < loops.size(); ++index)
            m_index.insert(loops[index].id, index); // like the catalog's index: ids are unique
        emit catalogLoopsChanged();
    }

    static Loop loop(const QString& id, bool free = false)
    {
        Loop loop;
        loop.id = id;
        loop.title = QStringLiteral("Title of ") + id;
        loop.free = free;
        return loop;
    }

private:
    QSet<quint32> m_rendering;
    QHash<quint32, QString> m_loopIds;
    QList<Loop> m_loops;
    QHash<QString, qsizetype> m_index;
};
