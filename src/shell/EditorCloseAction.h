#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The editor view's way to close the window that hosts it, as the shell gave it. The shell's
// action holds its panel weakly, so calling it after that panel went (a save that ends late)
// closes nothing, and never a newer editor window.
class EditorCloseAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell for each editor window")

public:
    explicit EditorCloseAction(std::function<void()> action, QObject* parent = nullptr)
        : QObject(parent)
        , m_action(std::move(action))
    {
    }

    Q_INVOKABLE void close()
    {
        if (m_action)
            m_action();
    }
    const std::function<void()>& action() const { return m_action; }

private:
    std::function<void()> m_action;
};
