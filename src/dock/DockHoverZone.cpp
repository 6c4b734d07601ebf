#include "dock/DockHoverZone.h"

#include "moc_DockHoverZone.cpp"
