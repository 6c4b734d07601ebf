#pragma once

#include <QByteArray>
#include <QString>

// Builds EDID base blocks the way a monitor reports them: a detailed timing first, display descriptors
// after it, and a valid checksum in the last byte.
namespace EdidFixture {

inline void putDescriptor(QByteArray& edid, int offset, quint8 tag, const QByteArray& text)
{
    edid[offset + 3] = char(tag);
    QByteArray field = text.left(13);
    if (field.size() < 13)
        field.append('\n');
    field = field.leftJustified(13, ' ');
    edid.replace(offset + 5, 13, field);
}

inline void fixChecksum(QByteArray& edid)
{
    quint8 sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(edid[i]);
    edid[127] = char(quint8(256 - sum));
}

inline QByteArray make(const QByteArray& vendor, quint16 product, quint32 serial, const QByteArray& modelName)
{
    QByteArray edid(128, '\0');
    const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    edid.replace(0, 8, header);
    const quint16 packed = quint16((vendor[0] - 'A' + 1) << 10 | (vendor[1] - 'A' + 1) << 5 | (vendor[2] - 'A' + 1));
    edid[8] = char(packed >> 8);
    edid[9] = char(packed & 0xFF);
    edid[10] = char(product & 0xFF);
    edid[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        edid[12 + i] = char((serial >> (8 * i)) & 0xFF);
    edid[18] = 1; // EDID 1.4
    edid[19] = 4;
    // A 148.5 MHz detailed timing: its first two bytes are non-zero, so it is no display descriptor.
    edid[54] = char(0x02);
    edid[55] = char(0x3A);
    putDescriptor(edid, 72, 0xFF, "SN-TEXT");
    if (!modelName.isEmpty())
        putDescriptor(edid, 90, 0xFC, modelName);
    putDescriptor(edid, 108, 0xFE, "panel text");
    fixChecksum(edid);
    return edid;
}

} // namespace EdidFixture
