#pragma once

#include "catalog/LoadedImage.h"

#include <QObject>

#include <optional>

// One running image fetch that every caller asking for the same URL waits on.
class InFlightImage : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    const std::optional<LoadedImage>& result() const { return m_result; }

    void finish(std::optional<LoadedImage> result)
    {
        m_done = true;
        m_result = std::move(result);
        emit finished();
    }

signals:
    void finished();

private:
    bool m_done = false;
    std::optional<LoadedImage> m_result;
};
