#include "editor/AdjustSession.h"

#include "editor/LoopEditLibrary.h"

AdjustSession::AdjustSession(const Loop& loop, LoopEditLibrary* editLibrary, QObject* parent)
    : QObject(parent)
    , m_loop(loop)
    , m_editLibrary(editLibrary)
{
}

LoopEditLibrary& AdjustSession::editLibrary() const
{
    return m_editLibrary ? *m_editLibrary : LoopEditLibrary::shared();
}

void AdjustSession::pushToController()
{
    m_controller.setLook(m_speed, m_lookId, m_strength);
}

void AdjustSession::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_controller.stop();
}

#include "moc_AdjustSession.cpp"
