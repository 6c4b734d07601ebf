#include "dock/DockController.h"

#include "dock/DockUIState.h"
#include "platform/core/UserDefaults.h"
#include "shell/PlaybackCoordinator.h"

#include <QTimer>

DockController::DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                               QObject* parent, UserDefaults* defaults)
    : QObject(parent)
    , m_engine(engine)
    , m_catalog(catalog)
    , m_userVideoLibrary(userVideoLibrary)
    , m_defaults(defaults ? *defaults : UserDefaults::standard())
    , m_uiState(std::make_unique<DockUIState>(DockEdges::load(m_defaults)))
    , m_coordinator(std::make_unique<PlaybackCoordinator>())
{
    // Acts a turn later, once every view has seen the new edge.
    connect(m_uiState.get(), &DockUIState::edgeChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            DockEdges::save(m_uiState->edge(), m_defaults);
            show();
        });
    });
}

DockController::~DockController() = default;

void DockController::show()
{
    if (m_shown)
        return;
    m_shown = true;
    emit shownChanged(true);
}

void DockController::toggle()
{
    if (m_shown)
        hide();
    else
        show();
}

void DockController::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    emit shownChanged(false);
}
