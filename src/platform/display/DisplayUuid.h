#pragma once

#include <QString>

struct EdidInfo;

// Name-based (version 5) UUIDs that name one physical display across reconnections and restarts.
// All results are upper-case canonical text without braces.
namespace DisplayUuid {

// From the EDID identity alone, never from the other displays connected. Units whose serial number is
// missing or a placeholder (one byte repeated) also mix in the connector, so two identical monitors on
// different connectors never share a UUID.
QString fromEdid(const EdidInfo& edid, const QString& connectorName);

// From the monitor or connector name, for displays without a readable EDID; empty for an empty name.
QString fromName(const QString& name);

} // namespace DisplayUuid
