#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The identity a display reports in its EDID base block: who made it, which model, which unit.
struct EdidInfo
{
    // PNP manufacturer id, three upper-case letters ("DEL").
    QString vendorId;
    quint16 productCode = 0;
    // 0 when the maker left it out.
    quint32 serialNumber = 0;
    // The monitor-name descriptor; empty when absent.
    QString modelName;

    // Reads the 128-byte base block; nullopt when the header or the checksum is wrong.
    static std::optional<EdidInfo> parse(const QByteArray& edid);

    // The manufacturer's name for a few common PNP ids, else the id itself.
    QString manufacturerName() const;
    // "Manufacturer Model", or empty when the EDID names no model.
    QString displayName() const;

    bool operator==(const EdidInfo&) const = default;
};
