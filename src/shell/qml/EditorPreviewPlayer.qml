import QtQuick
import Tavro.Cards

// The editor window's live preview: the controller's own player, the whole frame shown (bars where
// the shapes differ). The controller and the window's visibility start and stop it.
AdjustPreviewPlayer {
}
