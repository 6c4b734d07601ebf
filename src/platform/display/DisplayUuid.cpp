#include "platform/display/DisplayUuid.h"

#include "platform/display/EdidInfo.h"

#include <QUuid>

namespace {

// Tavro's own namespace for display UUIDs; changing it would orphan every stored per-display choice.
const QUuid displayNamespace(QStringLiteral("{183B61A6-C0E0-45D5-9F7E-BAD073F00E43}"));

QString canonicalUpperCase(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// Many makers write one placeholder into every unit of a model: no serial, or one byte repeated
// (0x01010101). Such a serial cannot tell two identical monitors apart.
bool serialNamesTheUnit(quint32 serial)
{
    const quint32 lowByte = serial & 0xFF;
    return serial != lowByte * 0x01010101u;
}

} // namespace

QString DisplayUuid::fromEdid(const EdidInfo& edid, const QString& connectorName)
{
    QString name = QStringLiteral("edid:%1:%2:%3")
                       .arg(edid.vendorId)
                       .arg(edid.productCode, 4, 16, QChar(u'0'))
                       .arg(edid.serialNumber, 8, 16, QChar(u'0'));
    if (!serialNamesTheUnit(edid.serialNumber))
        name += u':' + connectorName;
    return canonicalUpperCase(QUuid::createUuidV5(displayNamespace, name));
}

QString DisplayUuid::fromName(const QString& name)
{
    if (name.isEmpty())
        return {};
    return canonicalUpperCase(QUuid::createUuidV5(displayNamespace, QStringLiteral("name:") + name));
}
