#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

class CachedLoopSource;
class HttpClient;

// The catalog's hero still of a loop, downloaded once and then read from disk: one file per loop,
// named the loop id followed by ".img", holding the image bytes as served.
class HeroStills
{
public:
    // `directory` holds the files; `loops` (may be null) gives each loop's address.
    HeroStills(QString directory, CachedLoopSource* loops, HttpClient& http);

    // The loop's hero still, or a null image. Only addresses HttpClient may contact are fetched, and
    // only a 2xx reply whose bytes decode is used and kept.
    QCoro::Task<QImage> fetch(QString loopId);

    // The file of a loop's still; empty when the id cannot name a file (it holds "/" or "..").
    QString filePath(const QString& loopId) const;

private:
    // The reply's bytes when it is a 2xx reply; empty otherwise.
    static QCoro::Task<QByteArray> download(HttpClient& http, QUrl url, QString loopId);
    static QCoro::Task<QImage> decode(QByteArray bytes);
    static QCoro::Task<QByteArray> readFile(QString path);
    static void store(const QString& path, const QByteArray& bytes);

    QString m_directory;
    CachedLoopSource* m_loops;
    HttpClient& m_http;
};
