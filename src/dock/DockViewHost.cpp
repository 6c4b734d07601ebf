/*
 * Passes the requests of the dock's views on to the controller and turns a card's question into an
 * alert. The controller is held weakly, so each forwarding method tests the pointer before using
 * it. The card rooms go the other way: they are set from outside and the views read them as
 * properties.
 */
#include "dock/DockViewHost.h"

#include "dock/DockController.h"
#include "dock/LibrarySelectionModel.h"
#include "modals/ModalPresenter.h"
#include "modals/TavroAlert.h"

DockViewHost::DockViewHost(DockController& controller, std::function<void()> showSettingsWindow)
    : CardHost(&controller)
    , m_controller(&controller)
    , m_showSettingsWindow(std::move(showSettingsWindow))
{
}

void DockViewHost::confirm(const CardConfirmation& confirmation)
{
    TavroAlert alert;
    alert.icon = confirmation.icon;
    alert.title = confirmation.title;
    alert.message = confirmation.message;
    alert.primaryLabel = confirmation.primaryLabel;
    alert.primaryAction = confirmation.confirm;
    alert.secondaryLabel = confirmation.secondaryLabel;
    ModalPresenter::alert(alert);
}

void DockViewHost::itemRemoved(const QString& kindName, const QString& refId)
{
    if (m_controller)
        m_controller->selection().deselectItem(kindName, refId);
}

void DockViewHost::dismiss()
{
    if (m_controller)
        m_controller->hide();
}

void DockViewHost::reportContentArea(qreal x, qreal y, qreal width, qreal height)
{
    // Rounds outward, so no fraction of the strip falls outside the reported area: x 10.4 with
    // width 20.2 becomes 10 to 31.
    if (m_controller)
        m_controller->setDockContentArea(QRectF(x, y, width, height).toAlignedRect());
}

void DockViewHost::setCardRooms(const QRect& cardRoom, const QRect& browseRoom)
{
    if (cardRoom == m_cardRoom && browseRoom == m_browseRoom)
        return;
    // Both rooms are stored before the one signal that serves both properties, so no binding sees
    // a new room beside an old one.
    m_cardRoom = cardRoom;
    m_browseRoom = browseRoom;
    emit cardRoomChanged();
}

void DockViewHost::browseTapped()
{
    if (m_controller)
        m_controller->toggleBrowse();
}

void DockViewHost::closePreview()
{
    if (m_controller)
        m_controller->closePreviewCard();
}

void DockViewHost::keyboardActive(bool active)
{
    if (m_controller)
        m_controller->setPreviewKeyboard(active);
}

void DockViewHost::startAdjust()
{
    if (m_controller)
        m_controller->startAdjust();
}

void DockViewHost::cancelAdjust()
{
    if (m_controller)
        m_controller->endAdjust();
}

void DockViewHost::openEditor()
{
    if (m_controller)
        m_controller->openEditor();
}

void DockViewHost::adjustSaved()
{
    // Ends the adjust exactly as cancelAdjust() does; the controller is not told which of the two
    // it was.
    if (m_controller)
        m_controller->endAdjust();
}

void DockViewHost::newPlaylist(const QString& kindName, const QString& refId, const QString& title)
{
    // A kind name that cannot be parsed gives none, and then no builder starts. The test below has
    // to come before the kind is dereferenced.
    const std::optional<PlaylistItemKind> kind = PlaylistItemKinds::fromRawValue(kindName);
    if (!m_controller || !kind)
        return;
    m_controller->startPlaylistBuilder(PlaylistItem{*kind, refId, title});
}

void DockViewHost::closeBrowse()
{
    if (m_controller)
        m_controller->closeBrowse();
}

void DockViewHost::openSettings()
{
    if (m_controller)
        m_controller->closeBrowse();
    // Stands outside the controller's test so that it works without one. The callback may be
    // empty, and calling an empty std::function throws.
    if (m_showSettingsWindow)
        m_showSettingsWindow();
}

#include "moc_DockViewHost.cpp"
