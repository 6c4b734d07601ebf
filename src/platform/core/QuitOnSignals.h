#pragma once

// Turns SIGTERM and SIGINT into a normal quit of the running event loop, so the application's
// shutdown runs as it does for the quit item.
namespace QuitOnSignals {

// Call once after the application object exists.
void install();

} // namespace QuitOnSignals
