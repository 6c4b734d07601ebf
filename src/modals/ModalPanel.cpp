/*
 * Builds the panel that hosts the modal view and bundles it, with the display source and the
 * compositing test, into the dependencies a ModalPresenter is constructed with. The presenter
 * later calls make() through that bundle and owns the result, while the view refers back to the
 * presenter.
 */
#include "modals/ModalPanel.h"

#include "platform/core/Log.h"
#include "platform/window/DockPanel.h"
#include "theme/Theme.h"

#include <QQmlEngine>

namespace {

constexpr const char* logType = "ModalPresenter";
const QUrl hostView(QStringLiteral("qrc:/qt/qml/Tavro/Modals/ModalHostView.qml"));

} // namespace

std::unique_ptr<FloatingPanel> ModalPanel::make(ModalPresenter& presenter, const QRect& contentRect)
{
    auto panel = std::make_unique<DockPanel>(contentRect, &Theme::sharedEngine());
    // Without a compositor the cards' rounded corners would come out black.
    panel->setShapedToContent(true);
    panel->setInitialProperties({{QStringLiteral("presenter"), QVariant::fromValue(&presenter)}});
    panel->setSource(hostView);
    // A view that fails to load is logged, and the panel is returned all the same.
    for (const QQmlError& error : panel->errors())
        Log::warning(lcModals(), logType, QStringLiteral("the modal view failed: %1").arg(error.toString()));
    return panel;
}

ModalPresenter::Dependencies ModalPanel::dependencies(ScreenSource& screens, QObject* authManager)
{
    ModalPresenter::Dependencies deps;
    deps.screens = &screens;
    deps.makePanel = &ModalPanel::make;
    deps.authManager = authManager;
    // Passed as a function, not a value, so the presenter can ask again when compositing starts or
    // stops.
    deps.translucentPanels = &DockPanel::compositingActive;
    return deps;
}
