/*
 * Decodes fixed-offset fields of an EDID base block into an identity and makes readable names from
 * it. parse() checks size, header and checksum before any field is decoded; the helpers do no
 * bounds checks of their own, so they rely on that order. An undecodable vendor id rejects the
 * whole block, while a missing model name only leaves modelName empty.
 */
#include "platform/display/EdidInfo.h"

#include <QHash>
#include <array>

namespace {

constexpr int baseBlockSize = 128;
constexpr std::array<quint8, 8> header {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr int firstDescriptorOffset = 54;
constexpr int descriptorSize = 18;
constexpr int descriptorCount = 4;
constexpr quint8 monitorNameTag = 0xFC;

quint8 byteAt(const QByteArray& data, int index)
{
    // QByteArray holds char, which is signed on many platforms; without the cast 0xFF would become
    // -1 and fail the header comparison.
    return static_cast<quint8>(data.at(index));
}

bool hasValidHeader(const QByteArray& edid)
{
    for (int i = 0; i < int(header.size()); ++i) {
        if (byteAt(edid, i) != header[i])
            return false;
    }
    return true;
}

bool hasValidChecksum(const QByteArray& edid)
{
    // The 8-bit sum wraps modulo 256, and a valid block totals 0. Extension blocks after the first
    // 128 bytes are not counted.
    quint8 sum = 0;
    for (int i = 0; i < baseBlockSize; ++i)
        sum += byteAt(edid, i);
    return sum == 0;
}

// Three 5-bit letters packed big-endian into bytes 8 and 9 ('A' is 1).
QString decodeVendorId(const QByteArray& edid)
{
    // Bytes 0x10 0xAC pack to 0x10AC, whose 5-bit groups are 4, 5 and 12: "DEL". A group outside 1
    // to 26 is no letter and makes the id empty.
    const quint16 packed = quint16(byteAt(edid, 8) << 8 | byteAt(edid, 9));
    QString id;
    for (int shift : {10, 5, 0}) {
        const int letter = (packed >> shift) & 0x1F;
        if (letter < 1 || letter > 26)
            return {};
        id.append(QChar(u'A' + letter - 1));
    }
    return id;
}

quint32 littleEndian(const QByteArray& data, int offset, int length)
{
    quint32 value = 0;
    // Starts at the highest byte so that each shift moves it up: bytes 0x34 0x12 give 0x1234. A
    // length above 4 would push bytes out of the result.
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | byteAt(data, offset + i);
    return value;
}

// Display descriptors have a zero pixel clock; text ends at a line feed and is padded with spaces.
QString decodeModelName(const QByteArray& edid)
{
    for (int d = 0; d < descriptorCount; ++d) {
        // The offsets are 54, 72, 90 and 108, so the last descriptor ends at byte 125, inside the
        // checked block.
        const int offset = firstDescriptorOffset + d * descriptorSize;
        const bool isDisplayDescriptor = byteAt(edid, offset) == 0 && byteAt(edid, offset + 1) == 0;
        if (!isDisplayDescriptor || byteAt(edid, offset + 3) != monitorNameTag)
            continue;
        // The text fills the 13 bytes left after the 5-byte descriptor header. The first name
        // descriptor wins, even if its text is blank.
        QByteArray text = edid.mid(offset + 5, 13);
        const int end = text.indexOf('\n');
        if (end >= 0)
            text.truncate(end);
        return QString::fromLatin1(text).trimmed();
    }
    return {};
}

} // namespace

std::optional<EdidInfo> EdidInfo::parse(const QByteArray& edid)
{
    // The size test must come first, because the other two index into the block.
    if (edid.size() < baseBlockSize || !hasValidHeader(edid) || !hasValidChecksum(edid))
        return std::nullopt;
    EdidInfo info;
    info.vendorId = decodeVendorId(edid);
    if (info.vendorId.isEmpty())
        return std::nullopt;
    info.productCode = quint16(littleEndian(edid, 10, 2));
    info.serialNumber = littleEndian(edid, 12, 4);
    info.modelName = decodeModelName(edid);
    return info;
}

QString EdidInfo::manufacturerName() const
{
    static const QHash<QString, QString> knownVendors {
        {QStringLiteral("ACI"), QStringLiteral("ASUS")},    {QStringLiteral("ACR"), QStringLiteral("Acer")},
        {QStringLiteral("AOC"), QStringLiteral("AOC")},     {QStringLiteral("AUO"), QStringLiteral("AU Optronics")},
        {QStringLiteral("AUS"), QStringLiteral("ASUS")},    {QStringLiteral("BNQ"), QStringLiteral("BenQ")},
        {QStringLiteral("BOE"), QStringLiteral("BOE")},     {QStringLiteral("CMN"), QStringLiteral("Innolux")},
        {QStringLiteral("DEL"), QStringLiteral("Dell")},    {QStringLiteral("ENC"), QStringLiteral("EIZO")},
        {QStringLiteral("GSM"), QStringLiteral("LG")},      {QStringLiteral("HWP"), QStringLiteral("HP")},
        {QStringLiteral("IVM"), QStringLiteral("iiyama")},  {QStringLiteral("LEN"), QStringLiteral("Lenovo")},
        {QStringLiteral("LGD"), QStringLiteral("LG Display")}, {QStringLiteral("MSI"), QStringLiteral("MSI")},
        {QStringLiteral("NEC"), QStringLiteral("NEC")},     {QStringLiteral("PHL"), QStringLiteral("Philips")},
        {QStringLiteral("SAM"), QStringLiteral("Samsung")}, {QStringLiteral("SHP"), QStringLiteral("Sharp")},
        {QStringLiteral("SNY"), QStringLiteral("Sony")},    {QStringLiteral("VSC"), QStringLiteral("ViewSonic")},
    };
    return knownVendors.value(vendorId, vendorId);
}

// "SAM" with "S24F350" gives "Samsung S24F350", while "GSM" with "LG ULTRAFINE" stays as it is. An
// empty vendorId is a prefix of everything, so the model then comes back alone.
QString EdidInfo::displayName() const
{
    if (modelName.isEmpty())
        return {};
    const QString manufacturer = manufacturerName();
    // Many makers repeat their own name in the model descriptor ("DELL U2720Q").
    if (modelName.startsWith(manufacturer, Qt::CaseInsensitive)
        || modelName.startsWith(vendorId, Qt::CaseInsensitive))
        return modelName;
    return manufacturer + u' ' + modelName;
}
