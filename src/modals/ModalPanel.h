#pragma once

#include "modals/ModalPresenter.h"

class ScreenSource;

// The modal presenter's real panel: a DockPanel whose content is ModalHostView.
namespace ModalPanel {

std::unique_ptr<FloatingPanel> make(ModalPresenter& presenter, const QRect& contentRect);

// What the application's presenter needs: the main display from `screens`, this panel, and
// see-through panels while a compositing manager runs.
ModalPresenter::Dependencies dependencies(ScreenSource& screens, QObject* authManager);

} // namespace ModalPanel
