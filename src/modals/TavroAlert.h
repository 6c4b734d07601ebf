#pragma once

#include <QObject>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One message shown as an alert card: icon, title, message and one or two buttons. Raised through
// ModalPresenter::alert(); the primary button stands on the right and answers Return.
class TavroAlert
{
    Q_GADGET
    QML_VALUE_TYPE(tavroAlert)
    Q_PROPERTY(QString key READ key FINAL)
    Q_PROPERTY(QString icon MEMBER icon FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString message MEMBER message FINAL)
    Q_PROPERTY(bool detailed MEMBER detailed FINAL)
    Q_PROPERTY(QString primaryLabel MEMBER primaryLabel FINAL)
    Q_PROPERTY(bool hasSecondary READ hasSecondary FINAL)
    Q_PROPERTY(QString secondaryLabel READ secondaryLabelText FINAL)

public:
    using Action = std::function<void()>;

    // A fresh id for every alert built.
    QUuid id = QUuid::createUuid();
    // A symbol name ("exclamationmark.triangle", "trash", …).
    QString icon;
    QString title;
    // May hold line breaks; always shown as plain text.
    QString message;
    // A long explanation: a wider card with a left-aligned, looser message.
    bool detailed = false;
    QString primaryLabel;
    Action primaryAction;
    // No second button when absent.
    std::optional<QString> secondaryLabel;
    Action secondaryAction;

    // The id as text, for views.
    QString key() const { return id.toString(QUuid::WithoutBraces); }
    bool hasSecondary() const { return secondaryLabel.has_value(); }
    QString secondaryLabelText() const { return secondaryLabel.value_or(QString()); }
};
Q_DECLARE_METATYPE(TavroAlert)
