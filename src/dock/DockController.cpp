#include "dock/DockController.h"

DockController::DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                               QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_catalog(catalog)
    , m_userVideoLibrary(userVideoLibrary)
{
}

DockController::~DockController() = default;

void DockController::show()
{
    if (m_shown)
        return;
    m_shown = true;
    emit shownChanged(true);
}

void DockController::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    emit shownChanged(false);
}
