#pragma once

#include "modals/TavroAlert.h"

#include <QString>

// The alert card that tells the user their settings could not be written, and why. The settings
// stay in effect and are saved again later, so the card only informs.
namespace SettingsNotSavedAlert {

// `cause` as the system words it ("No space left on device").
TavroAlert make(const QString& cause);
void present(const QString& cause);

} // namespace SettingsNotSavedAlert
