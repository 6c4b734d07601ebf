/*
 * Serves cached bodies from memory when it can and from the disk cache otherwise, keeping a copy
 * of each disk read that fits the byte budget. The hash, the order list and the byte count must
 * change together.
 */
#include "platform/net/HttpCache.h"

#include <QBuffer>

HttpCache::HttpCache(qint64 memoryBytes, QObject* parent)
    : QNetworkDiskCache(parent)
    , m_memoryCapacity(memoryBytes)
{
}

QIODevice* HttpCache::data(const QUrl& url)
{
    const auto found = m_bodies.constFind(url);
    if (found != m_bodies.cend()) {
        m_order.removeOne(url);
        m_order.append(url);
        auto* buffer = new QBuffer;
        // QByteArray shares its data by reference count, so evicting the entry later leaves this
        // reader's bytes intact.
        buffer->setData(*found);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    QIODevice* device = QNetworkDiskCache::data(url);
    if (!device)
        return nullptr;
    const QByteArray body = device->readAll();
    delete device;
    remember(url, body);
    auto* buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QIODevice* HttpCache::prepare(const QNetworkCacheMetaData& metaData)
{
    // A newer reply replaces the kept body; the memory copy is made again on the next read.
    forget(metaData.url());
    return QNetworkDiskCache::prepare(metaData);
}

bool HttpCache::remove(const QUrl& url)
{
    forget(url);
    return QNetworkDiskCache::remove(url);
}

void HttpCache::clear()
{
    m_bodies.clear();
    m_order.clear();
    m_memoryUsed = 0;
    QNetworkDiskCache::clear();
}

void HttpCache::remember(const QUrl& url, const QByteArray& body)
{
    // Without this check, an oversized body would evict every entry and still exceed the budget.
    if (body.size() > m_memoryCapacity)
        return;
    forget(url);
    // With capacity 100, 90 used and 20 incoming, dropping a 30-byte oldest body leaves 60, so 80
    // fits.
    while (!m_order.isEmpty() && m_memoryUsed + body.size() > m_memoryCapacity)
        forget(m_order.first());
    m_bodies.insert(url, body);
    m_order.append(url);
    m_memoryUsed += body.size();
}

void HttpCache::forget(const QUrl& url)
{
    const auto found = m_bodies.constFind(url);
    if (found == m_bodies.cend())
        return;
    // Subtract before erasing, which invalidates the iterator.
    m_memoryUsed -= found->size();
    m_bodies.erase(found);
    m_order.removeOne(url);
}

#include "moc_HttpCache.cpp"
