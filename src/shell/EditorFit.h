#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How the editor card shares its height between the preview and the controls under it: the
// preview gives way first, from its 16:9 height at the card's width down to nothing, so that the
// controls show without scrolling as long as the card has room for them; with less room the
// controls take what is left and scroll as one column.
class EditorFit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A preview lower than this shows too little to be worth its place: the controls take it.
    static constexpr qreal leastPreview = 48;

    // The preview's height where `available` is left for the preview and the controls together,
    // the controls want `controls` and the preview at most `widest`.
    Q_INVOKABLE static qreal previewHeight(qreal available, qreal controls, qreal widest);
};
