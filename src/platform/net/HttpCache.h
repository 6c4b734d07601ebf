#pragma once

#include <QHash>
#include <QList>
#include <QNetworkDiskCache>

// The HTTP client's cache: replies on disk as QNetworkDiskCache keeps them, and the most recently
// read bodies also in memory, within a byte budget, so repeated reads skip the disk.
class HttpCache : public QNetworkDiskCache
{
    Q_OBJECT

public:
    explicit HttpCache(qint64 memoryBytes, QObject* parent = nullptr);

    qint64 memoryCapacity() const { return m_memoryCapacity; }
    qint64 memoryUsed() const { return m_memoryUsed; }

    QIODevice* data(const QUrl& url) override;
    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
    bool remove(const QUrl& url) override;

public slots:
    void clear() override;

private:
    void remember(const QUrl& url, const QByteArray& body);
    void forget(const QUrl& url);

    qint64 m_memoryCapacity;
    qint64 m_memoryUsed = 0;
    QHash<QUrl, QByteArray> m_bodies;
    // Least recently read first.
    QList<QUrl> m_order;
};
