#pragma once

#include <QIcon>
#include <QIconEngine>

// An icon that draws given pictures and tells a name for them, as a theme icon does, without a
// theme lookup: a tray host that reads only the name finds the pictures stored under it.
class NamedIconEngine : public QIconEngine
{
public:
    NamedIconEngine(QString name, QIcon pictures);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    bool isNull() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    QString m_name;
    QIcon m_pictures;
};
