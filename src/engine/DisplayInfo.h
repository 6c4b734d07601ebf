#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One connected display as the rest of the application sees it.
struct DisplayInfo
{
    Q_GADGET
    Q_PROPERTY(quint32 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool isPrimary MEMBER isPrimary)
public:
    quint32 id = 0;
    QString name;
    bool isPrimary = false;

    bool operator==(const DisplayInfo&) const = default;
};

inline size_t qHash(const DisplayInfo& info, size_t seed = 0)
{
    return qHashMulti(seed, info.id, info.name, info.isPrimary);
}

Q_DECLARE_METATYPE(DisplayInfo)
