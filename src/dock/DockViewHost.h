#pragma once

#include "cards/CardHost.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class DockController;

// What the dock's views may ask of their host, as plain callbacks: each view calls the ones its
// controls need and never shows or hides a panel itself. Each call does nothing once the
// controller is gone, except that Settings still opens and a card's question is still put.
// The cards reach it as their CardHost. Main thread only.
class DockViewHost : public CardHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock controller hands its host to its views")
    // Where in the preview panel (its own coordinates) a card may lie: clear of the strip.
    Q_PROPERTY(QRect cardRoom READ cardRoom NOTIFY cardRoomChanged FINAL)
    // The same for the browse panel's card.
    Q_PROPERTY(QRect browseRoom READ browseRoom NOTIFY cardRoomChanged FINAL)

public:
    DockViewHost(DockController& controller, std::function<void()> showSettingsWindow);

    // The strip: its close control and its browse control.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void browseTapped();
    // Where the strip's header and tiles lie in the dock panel; the cards' panels leave it clear.
    Q_INVOKABLE void reportContentArea(qreal x, qreal y, qreal width, qreal height);
    // The preview panel: a card's close action, a text field wanting or leaving the keyboard,
    // the loop card's adjust action, the adjust controls' cancel, editor and finished save, and a new
    // playlist started from an item ("loop", "userVideo" or "edit" and its reference).
    Q_INVOKABLE void closePreview();
    Q_INVOKABLE void keyboardActive(bool active);
    Q_INVOKABLE void startAdjust();
    Q_INVOKABLE void cancelAdjust();
    // The adjust controls' way on to the editor window, with their speed, look and strength.
    Q_INVOKABLE void openEditor();
    Q_INVOKABLE void adjustSaved();
    Q_INVOKABLE void newPlaylist(const QString& kindName, const QString& refId, const QString& title);
    // A card's question, as an alert of the modal presenter (queued behind the one on screen).
    void confirm(const CardConfirmation& confirmation) override;
    // A card's item left its library: the selection goes only while it is that item, whatever
    // else the dock has opened meanwhile stays.
    void itemRemoved(const QString& kindName, const QString& refId) override;
    // The browse panel: its closing ways and its Settings button.
    Q_INVOKABLE void closeBrowse();
    Q_INVOKABLE void openSettings();

    QRect cardRoom() const { return m_cardRoom; }
    QRect browseRoom() const { return m_browseRoom; }
    void setCardRooms(const QRect& cardRoom, const QRect& browseRoom);

signals:
    void cardRoomChanged();

private:
    QPointer<DockController> m_controller;
    QRect m_cardRoom;
    QRect m_browseRoom;
    std::function<void()> m_showSettingsWindow;
};
