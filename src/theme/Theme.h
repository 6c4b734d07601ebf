#pragma once

class QQmlEngine;

namespace Theme {

// Readies an engine for the application's views: finds the modules Tavro.<Area> among the resources,
// registers the bundled fonts (once per process) and adds the shadow and symbol image providers.
void installInto(QQmlEngine& engine);

// The application's one engine, readied as above and made on first use: every panel and window
// makes its root from it, so the views share one type registry, one set of image providers and one
// font load. It belongs to the application object; tests that want their own make their own.
QQmlEngine& sharedEngine();

} // namespace Theme
