#pragma once

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Finding, clicking and picturing the items of a Qt Quick view as a person would see them.
namespace QuickItems {

// Walks the visual tree: items made by repeaters and loaders are found too.
inline QQuickItem* find(QQuickItem* root, const char* name)
{
    if (!root)
        return nullptr;
    for (QQuickItem* item : root->childItems()) {
        if (item->objectName() == QLatin1String(name))
            return item;
        if (QQuickItem* found = find(item, name))
            return found;
    }
    return nullptr;
}

// A left click in the item's centre; the item must be there and visible.
inline void click(QQuickWindow& window, QQuickItem* item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Saved when TAVRO_SCREENSHOT_DIR names a folder.
inline void keepShot(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace QuickItems
