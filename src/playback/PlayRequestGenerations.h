#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Which request each display answers to, so that the user's latest choice always wins. Every new
// request for a display moves that display's generation, unless it asks for exactly what the
// display's latest request asked for (two quick requests for one loop both stand). Work that waits
// (a download, a stored file) notes the generations of its displays before it waits and afterwards
// touches only the displays whose generation has not moved. Main thread only.
class PlayRequestGenerations
{
public:
    using Generation = quint64;
    // The noted generation of each display, in the order the displays were given.
    using Noted = QList<QPair<quint32, Generation>>;

    // The content of a request for a catalog loop.
    static QString loopRequest(const QString& loopId) { return QStringLiteral("loop:") + loopId; }

    // A request for the displays. `content` names what is asked for ("loop:<id>", …); a request
    // without content (a stop, a playlist taking over) always moves.
    void move(const QList<quint32>& displays, const std::optional<QString>& content);
    // The same for the given displays and every display a request ever named.
    void moveEvery(const QList<quint32>& displays, const std::optional<QString>& content);

    Noted note(const QList<quint32>& displays) const;
    // The displays of `noted` whose generation has not moved since, in the same order.
    QList<quint32> unmoved(const Noted& noted) const;
    bool hasMoved(quint32 displayID, Generation noted) const { return generation(displayID) != noted; }
    Generation generation(quint32 displayID) const;

private:
    struct Latest
    {
        Generation generation = 0;
        std::optional<QString> content;
    };

    Generation m_counter = 0;
    QHash<quint32, Latest> m_latest;
};
