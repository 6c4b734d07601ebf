#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The memory map of a process as /proc/<pid>/maps gave it, to tell which file an address
// belongs to and where that file was loaded.
class ProcessMaps
{
public:
    explicit ProcessMaps(const QByteArray& mapsText);

    struct Location
    {
        QString binaryName; // the mapped file's base name; "?" outside any file
        quint64 offset = 0; // the address minus the file's load address; 0 outside any file
        bool operator==(const Location&) const = default;
    };

    Location locate(quint64 address) const;

private:
    struct Mapping
    {
        quint64 start = 0;
        quint64 end = 0;
        QString path;
    };

    QList<Mapping> m_mappings;
    QHash<QString, quint64> m_loadAddresses; // the lowest start of each file's offset-0 mapping
};
