/*
 * Parses the text of a maps file once, in the constructor, into address ranges and one load
 * address per mapped file; locate() then answers from these alone. Lines that name no absolute
 * path or fail to parse are dropped, so addresses in the heap, the stack or anonymous memory
 * resolve to "?".
 */
#include "platform/diagnostics/ProcessMaps.h"

#include <QFileInfo>

namespace {

const QString deletedSuffix = QStringLiteral(" (deleted)");

} // namespace

ProcessMaps::ProcessMaps(const QByteArray& mapsText)
{
    QHash<QString, quint64> lowestStarts; // for files mapped without an offset-0 mapping
    for (const QByteArray& line : mapsText.split('\n')) {
        // start-end perms offset dev inode [path]; the path may hold spaces.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).startsWith('/'))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false, endOk = false, offsetOk = false;
        if (range.size() != 2)
            continue;
        Mapping mapping;
        mapping.start = range.at(0).toULongLong(&startOk, 16);
        mapping.end = range.at(1).toULongLong(&endOk, 16);
        const quint64 fileOffset = fields.at(2).toULongLong(&offsetOk, 16);
        if (!startOk || !endOk || !offsetOk)
            continue;
        mapping.path = QString::fromUtf8(fields.mid(5).join(' '));
        if (mapping.path.endsWith(deletedSuffix))
            mapping.path.chop(deletedSuffix.size());
        if (fileOffset == 0 && (!m_loadAddresses.contains(mapping.path) || mapping.start < m_loadAddresses[mapping.path]))
            m_loadAddresses.insert(mapping.path, mapping.start);
        // Where the file would start in memory, judged from this mapping: start 0x7000 at offset
        // 0x2000 gives 0x5000.
        const quint64 base = mapping.start - fileOffset;
        if (!lowestStarts.contains(mapping.path) || base < lowestStarts[mapping.path])
            lowestStarts.insert(mapping.path, base);
        m_mappings.append(mapping);
    }
    // An offset-0 mapping takes precedence; the computed base serves only files that have none, so
    // every path in m_mappings has a load address for locate().
    for (auto it = lowestStarts.cbegin(); it != lowestStarts.cend(); ++it) {
        if (!m_loadAddresses.contains(it.key()))
            m_loadAddresses.insert(it.key(), it.value());
    }
}

ProcessMaps::Location ProcessMaps::locate(quint64 address) const
{
    for (const Mapping& mapping : m_mappings) {
        // The end is exclusive: an address on a shared border belongs to the range that starts
        // there.
        if (address >= mapping.start && address < mapping.end)
            return {QFileInfo(mapping.path).fileName(), address - m_loadAddresses.value(mapping.path)};
    }
    return {QStringLiteral("?"), 0};
}
