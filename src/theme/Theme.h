#pragma once

class QQmlEngine;

namespace Theme {

// Readies an engine for the application's views: finds the module "Tavro" among the resources,
// registers the bundled fonts (once per process) and adds the shadow and symbol image providers.
void installInto(QQmlEngine& engine);

} // namespace Theme
