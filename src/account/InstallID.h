#pragma once

#include <QString>

class UserDefaults;

// One random identifier per installation, kept under "tavro.installId".
class InstallID
{
public:
    InstallID() = delete;

    static inline const QString defaultsKey = QStringLiteral("tavro.installId");

    // The stored identifier; a missing or empty one is replaced by a new upper-case UUID.
    static QString current(UserDefaults& defaults);
};
