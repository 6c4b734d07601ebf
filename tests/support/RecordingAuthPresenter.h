#pragma once

#include "account/ExternalAuthPresenter.h"

#include <QStringList>

// Stands in for the modal presenter during a browser sign-in: records what was asked of it.
class RecordingAuthPresenter final : public ExternalAuthPresenter
{
public:
    void setSuspendedForExternalAuth(bool value) override
    {
        suspended = value;
        calls << (value ? "suspend" : "resume");
    }
    void orderPanelOut() override { calls << "orderOut"; }
    void syncPanelVisibility() override { calls << (suspended ? "sync while suspended" : "sync"); }

    bool suspended = false;
    QStringList calls;
};
