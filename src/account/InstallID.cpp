#include "account/InstallID.h"

#include "platform/core/UserDefaults.h"

#include <QUuid>

QString InstallID::current(UserDefaults& defaults)
{
    const QString stored = defaults.stringForKey(defaultsKey);
    if (!stored.isEmpty())
        return stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setString(defaultsKey, created);
    return created;
}
