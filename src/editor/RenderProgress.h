#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>

// Counts the frames a render has written and reports the fraction of the source's expected
// frames; silent when the count is unknown (0) or no callback was given.
class RenderProgress
{
public:
    RenderProgress(qint64 expectedFrames, std::function<void(double)> callback)
        : m_expected(expectedFrames)
        , m_callback(std::move(callback))
    {
    }

    void frameWritten()
    {
        ++m_written;
        if (m_expected > 0 && m_callback)
            m_callback(std::min(double(m_written) / double(m_expected), 1.0));
    }

    qint64 written() const { return m_written; }

private:
    qint64 m_expected;
    std::function<void(double)> m_callback;
    qint64 m_written = 0;
};
