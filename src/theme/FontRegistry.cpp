/*
 * Loads font files into Qt and indexes them by the PostScript name read from each file's own
 * naming table. registerFolder() fills the index, and face() turns an entry back into a QFont by
 * family, weight and style name. hasFamily() bypasses the index and asks Qt's font database.
 */
#include "theme/FontRegistry.h"

#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>

namespace {

constexpr const char* logType = "FontRegistry";
constexpr quint16 postScriptNameId = 6;

// Gives 0 outside the data, so a truncated table yields a count of 0 or harmless fields instead of
// a read past the end.
quint16 read16(const QByteArray& data, qsizetype offset)
{
    if (offset < 0 || offset + 2 > data.size())
        return 0;
    return qFromBigEndian<quint16>(data.constData() + offset);
}

} // namespace

FontRegistry& FontRegistry::shared()
{
    // Built once by the lambda and never deleted, so it stays usable while other statics are
    // destroyed at exit.
    static FontRegistry* registry = [] {
        auto* made = new FontRegistry;
        made->registerFolder(QStringLiteral(":/tavro/fonts"));
        return made;
    }();
    return *registry;
}

int FontRegistry::registerFolder(const QString& folder)
{
    int added = 0;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        // The size of 12 does not matter here: the raw font only supplies the name table, weight
        // and style name.
        const QRawFont raw(data, 12);
        const QString psName = raw.isValid() ? postScriptName(raw.fontTable("name")) : QString();
        // A font without a PostScript name gets -1, the value Qt returns for a failed load, so
        // both end in the warning below.
        const int id = psName.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            Log::warning(lcTheme(), logType, QStringLiteral("could not load the font %1").arg(name));
            continue;
        }
        // Files come in name order, so of two with the same PostScript name the later one stays.
        m_faces.insert(psName, Face{families.constFirst(), QFont::Weight(raw.weight()), raw.styleName()});
        ++added;
    }
    return added;
}

std::optional<QFont> FontRegistry::face(const QString& postScriptName) const
{
    const auto found = m_faces.constFind(postScriptName);
    if (found == m_faces.cend())
        return std::nullopt;
    QFont font(found->family);
    font.setWeight(found->weight);
    font.setStyleName(found->styleName);
    return font;
}

bool FontRegistry::hasFamily(const QString& family) const
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString FontRegistry::postScriptName(const QByteArray& table)
{
    // Naming table: format, count, string offset, then 12-byte records (platform, encoding,
    // language, name id, length, offset).
    const quint16 count = read16(table, 2);
    const quint16 stringsOffset = read16(table, 4);
    for (quint16 i = 0; i < count; ++i) {
        // Record 2 starts at 6 + 2 * 12 = 30, which puts its name id at 36.
        const qsizetype record = 6 + qsizetype(i) * 12;
        const quint16 platform = read16(table, record);
        const quint16 nameId = read16(table, record + 6);
        const quint16 length = read16(table, record + 8);
        const qsizetype start = qsizetype(stringsOffset) + read16(table, record + 10);
        if (nameId != postScriptNameId || start + length > table.size())
            continue;
        const QByteArray bytes = table.mid(start, length);
        if (platform == 1) // Macintosh: single-byte text
            return QString::fromLatin1(bytes);
        if (platform == 0 || platform == 3) { // Unicode, Windows: UTF-16 big-endian
            QString text;
            // Stops before an odd last byte, which cannot form a UTF-16 unit.
            for (qsizetype at = 0; at + 1 < bytes.size(); at += 2)
                text.append(QChar(read16(bytes, at)));
            return text;
        }
    }
    return {};
}
