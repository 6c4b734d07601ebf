#pragma once

#include "support/TestFiles.h"

#include <QDir>
#include <QFuture>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

// A loopback port that tells whether anything connected to it while some work ran. The work runs on
// another thread, because the port cannot notice a connection while the work blocks this one.
class ContactTrap
{
public:
    ContactTrap() { m_server.listen(QHostAddress::LocalHost); }

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    // The rows of a data-driven test over bait(): a bool column "asPlaylist".
    static void addBaitRows()
    {
        QTest::addColumn<bool>("asPlaylist");
        QTest::newRow("URL as the path") << false;
        QTest::newRow("playlist naming a URL") << true;
    }

    // A path that leads to this port: the URL itself, or an HLS playlist in `dir` whose one segment is here.
    QString bait(bool asPlaylist, const QDir& dir) const
    {
        const QString segment = url(QStringLiteral("segment.ts"));
        if (!asPlaylist)
            return segment;
        return TestFiles::write(dir, QStringLiteral("list.m3u8"),
                                QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n%1\n#EXT-X-ENDLIST\n")
                                    .arg(segment)
                                    .toUtf8());
    }

    // Runs `work` on a worker thread and gives its result; `contacted` tells whether the port was reached.
    template<typename Work>
    auto run(Work work, bool& contacted)
    {
        auto future = QtConcurrent::run(work);
        contacted = false;
        while (!contacted && !future.isFinished())
            contacted = m_server.waitForNewConnection(20);
        contacted = contacted || m_server.waitForNewConnection(0);
        delete m_server.nextPendingConnection();
        future.waitForFinished();
        return future.result();
    }

private:
    QTcpServer m_server;
};
