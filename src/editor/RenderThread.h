#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// Runs one render on a thread of its own, named after the renderer, and resumes the caller on its
// own thread when the render has ended; an exception thrown by the job is rethrown to the caller.
// Everything the job calls (progress included) has happened before the caller resumes.
namespace RenderThread {

QCoro::Task<void> run(QString label, std::function<void()> job);

} // namespace RenderThread
