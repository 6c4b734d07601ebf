#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

// A tray host's side of the menu an item exports at /MenuBar (com.canonical.dbusmenu).
namespace DBusMenuLayout {

// Calls the item's menu like a host does, without waiting: the item may answer from the caller's
// own event loop.
inline QDBusPendingCall call(const QDBusConnection& bus, const QString& item, const QString& method,
                             const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                          QStringLiteral("com.canonical.dbusmenu"), method);
    message.setArguments(arguments);
    return bus.asyncCall(message);
}

// The labels of a layout "(ia{sv}av)" in order, depth first, without hidden items and separators.
inline QStringList visibleLabels(const QDBusArgument& layout)
{
    int id = 0;
    QVariantMap properties;
    QStringList labels;
    layout.beginStructure();
    layout >> id >> properties;
    const bool visible = properties.value(QStringLiteral("visible"), true).toBool();
    const QString label = properties.value(QStringLiteral("label")).toString();
    if (visible && !label.isEmpty())
        labels << label;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        if (visible)
            labels << visibleLabels(child.variant().value<QDBusArgument>());
    }
    layout.endArray();
    layout.endStructure();
    return labels;
}

// The id of the first item labelled `label` in a layout "(ia{sv}av)", depth first, or -1.
inline int itemId(const QDBusArgument& layout, const QString& label)
{
    int id = 0;
    QVariantMap properties;
    int found = -1;
    layout.beginStructure();
    layout >> id >> properties;
    if (properties.value(QStringLiteral("label")).toString() == label)
        found = id;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const int inChild = itemId(child.variant().value<QDBusArgument>(), label);
        if (found < 0)
            found = inChild;
    }
    layout.endArray();
    layout.endStructure();
    return found;
}

// The id of the item labelled `label` in the menu the item exports now, or -1.
inline int itemId(const QDBusConnection& bus, const QString& item, const QString& label)
{
    QDBusPendingCall pending = call(bus, item, QStringLiteral("GetLayout"), {0, -1, QStringList{QStringLiteral("label")}});
    pending.waitForFinished();
    const QDBusMessage layout = pending.reply();
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2)
        return -1;
    return itemId(layout.arguments().at(1).value<QDBusArgument>(), label);
}

// Picks the entry labelled `label` in an item's menu as a host does when the user clicks it: the
// menu is told it is about to show, the entry looked up until it is there, then clicked. False when
// no such entry showed up within the deadline.
inline bool click(const QDBusConnection& bus, const QString& item, const QString& label, int deadlineMs = 60000)
{
    call(bus, item, QStringLiteral("AboutToShow"), {0}).waitForFinished();
    int id = -1;
    if (!QTest::qWaitFor([&] { return (id = itemId(bus, item, label)) >= 0; }, deadlineMs))
        return false;
    call(bus, item, QStringLiteral("Event"), {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u})
        .waitForFinished();
    return true;
}

} // namespace DBusMenuLayout
