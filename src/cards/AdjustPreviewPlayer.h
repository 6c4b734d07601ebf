#pragma once

#include "editor/EditorPreviewController.h"
#include "platform/media/PreviewLayerView.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>


// The live preview of a quick adjust: the session's own player, shown whole (letterboxed), in a
// preview layer that lets clicks through. The player stays the session's: this view neither makes
// nor releases it.
class AdjustPreviewPlayer : public PreviewLayerView
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EditorPreviewController* controller READ controller WRITE setController NOTIFY controllerChanged FINAL)

public:
    explicit AdjustPreviewPlayer(QQuickItem* parent = nullptr);

    EditorPreviewController* controller() const { return m_controller; }
    void setController(EditorPreviewController* controller);

signals:
    void controllerChanged();

private:
    void takePlayer();

    QPointer<EditorPreviewController> m_controller;
};
