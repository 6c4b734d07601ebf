#pragma once

#include "catalog/Loop.h"
#include "editor/EditorPreviewController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class LoopEditLibrary;

// One quick adjust of a catalog loop: its speed, colour look and strength, previewed live by its
// controller and saved into the library of saved versions. Main thread only.
class AdjustSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock controller starts quick adjusts")
    Q_PROPERTY(QString loopId READ loopId CONSTANT FINAL)
    Q_PROPERTY(QString loopTitle READ loopTitle CONSTANT FINAL)
    Q_PROPERTY(EditorPreviewController* controller READ controllerObject CONSTANT FINAL)

public:
    // Saves into `editLibrary`, the shared library when null.
    AdjustSession(const Loop& loop, LoopEditLibrary* editLibrary = nullptr, QObject* parent = nullptr);

    const Loop& loop() const { return m_loop; }
    QString loopId() const { return m_loop.id; }
    QString loopTitle() const { return m_loop.title; }
    EditorPreviewController& controller() { return m_controller; }
    EditorPreviewController* controllerObject() { return &m_controller; }
    LoopEditLibrary& editLibrary() const;

    double speed() const { return m_speed; }
    const QString& lookId() const { return m_lookId; }
    double strength() const { return m_strength; }

    // Hands the session's speed, look and strength to the preview.
    void pushToController();
    // Stops the preview once; later calls do nothing.
    void stop();
    bool stopped() const { return m_stopped; }

private:
    Loop m_loop;
    // Null: the shared library, reached only when used.
    LoopEditLibrary* m_editLibrary;
    EditorPreviewController m_controller;
    double m_speed = 1.0;
    QString m_lookId = QStringLiteral("original");
    double m_strength = 1.0;
    bool m_stopped = false;
};
