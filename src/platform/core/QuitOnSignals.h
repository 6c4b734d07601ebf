#pragma once

// Turns SIGTERM and SIGINT into a normal quit of the running event loop, so the application's
// shutdown runs as it does for the quit item. The process ends regardless when that quit has not
// finished orderlyQuitSeconds later, or at a second signal: a main thread or a worker stuck in a
// call that never returns must not keep it alive.
namespace QuitOnSignals {

inline constexpr unsigned orderlyQuitSeconds = 10;

// Call once after the application object exists.
void install();

} // namespace QuitOnSignals
