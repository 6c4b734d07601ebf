#include "account/InstallID.h"

#include "platform/core/UserDefaults.h"

#include <QUuid>

QString InstallID::current(UserDefaults& defaults)
{
    const QString stored = defaults.stringValue(defaultsKey);
    if (!stored.isEmpty())
        return stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(defaultsKey, created);
    // Written through at once: an application that dies soon after its first launch keeps its id.
    defaults.sync();
    return created;
}
