/*
 * Passes painting, pixmap, size and null queries on to a wrapped QIcon and answers only the name
 * and the key itself.
 */
#include "shell/NamedIconEngine.h"

NamedIconEngine::NamedIconEngine(QString name, QIcon pictures)
    : m_name(std::move(name))
    , m_pictures(std::move(pictures))
{
}

void NamedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    m_pictures.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap NamedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return m_pictures.pixmap(size, mode, state);
}

QList<QSize> NamedIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return m_pictures.availableSizes(mode, state);
}

QString NamedIconEngine::iconName()
{
    return m_name;
}

bool NamedIconEngine::isNull()
{
    return m_pictures.isNull();
}

QString NamedIconEngine::key() const
{
    return QStringLiteral("NamedIconEngine");
}

QIconEngine* NamedIconEngine::clone() const
{
    // The caller owns the copy. QIcon shares its data implicitly, so cloning does not duplicate
    // the pictures, and the name goes along with them.
    return new NamedIconEngine(m_name, m_pictures);
}
