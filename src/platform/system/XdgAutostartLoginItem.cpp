/*
 * Turns launch at login on and off through one desktop entry file, which is the only record of the
 * setting, so changes other programs make to it show up in status(). Registering builds the text
 * with entry() and execValue() and writes it over whatever was there; unregistering deletes the
 * file. Both report failure by throwing Error with a message. status() parses the file again on
 * each call.
 */
#include "platform/system/XdgAutostartLoginItem.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Far above the few lines of an autostart entry.
constexpr qint64 maxEntryBytes = 64 * 1024;

// Characters that make the Desktop Entry rules ask for a quoted argument.
constexpr QStringView reservedCharacters = u" \t\n\"'\\><~|&;$*?#()`";
// Characters escaped with a backslash inside a quoted argument.
constexpr QStringView quotedEscapes = u"\"`$\\";

bool needsQuotes(const QString& argument)
{
    for (QChar character : argument) {
        if (reservedCharacters.contains(character))
            return true;
    }
    // An empty argument must be written as a pair of quotes, or it would vanish from the command
    // line.
    return argument.isEmpty();
}

QString quotedArgument(const QString& argument)
{
    if (!needsQuotes(argument))
        return argument;
    QString quoted = QStringLiteral("\"");
    for (QChar character : argument) {
        if (quotedEscapes.contains(character))
            quoted += QLatin1Char('\\');
        quoted += character;
    }
    return quoted + QLatin1Char('"');
}

// The string-value escapes every key of a desktop entry understands.
QString escapedValue(const QString& value)
{
    QString escaped;
    // One pass over the input, so a backslash added here is not escaped a second time.
    for (QChar character : value) {
        switch (character.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += character;
        }
    }
    return escaped;
}

bool isFalse(const QByteArray& value)
{
    return value.trimmed().compare("false", Qt::CaseInsensitive) == 0;
}

bool isTrue(const QByteArray& value)
{
    return value.trimmed().compare("true", Qt::CaseInsensitive) == 0;
}

} // namespace

XdgAutostartLoginItem& XdgAutostartLoginItem::shared()
{
    // Built on the first call, which must come after the QCoreApplication exists, since
    // applicationFilePath() needs it.
    static XdgAutostartLoginItem item(userAutostartFolder(), QCoreApplication::applicationFilePath());
    return item;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFolder, QString executablePath)
    : m_folder(std::move(autostartFolder))
    , m_executable(QFileInfo(executablePath).absoluteFilePath())
{
}

QString XdgAutostartLoginItem::userAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItem::execValue(const QString& program)
{
    // A literal percent sign would start a field code.
    QString argument = quotedArgument(program);
    argument.replace(QLatin1Char('%'), QLatin1String("%%"));
    // This layer goes last because a reader undoes it first, before splitting the quoted
    // arguments. For example /opt/a$b%c becomes "/opt/a\$b%c", then "/opt/a\$b%%c", and finally
    // "/opt/a\\$b%%c".
    return escapedValue(argument);
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(applicationId) + QLatin1String(".desktop");
}

QByteArray XdgAutostartLoginItem::entry() const
{
    // Both values go into a single arg() call: with chained calls, a %2 inside the first value
    // would be replaced too.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                       .arg(QLatin1String(displayName), execValue(m_executable));
    return text.toUtf8();
}

void XdgAutostartLoginItem::registerItem()
{
    const QFileInfo folder(m_folder);
    // Checked before mkpath() so that a file in the way gets its own message; a folder that
    // doesn't exist yet passes.
    if (folder.exists() && !folder.isDir())
        throw Error(QStringLiteral("Couldn't turn on launch at login: %1 is a file, not a folder.").arg(m_folder));
    if (!QDir().mkpath(m_folder))
        throw Error(QStringLiteral("Couldn't turn on launch at login: the folder %1 could not be made.").arg(m_folder));

    try {
        AtomicFile::write(entryPath(), entry());
    } catch (const AtomicFile::WriteError& error) {
        throw Error(QStringLiteral("Couldn't turn on launch at login: %1.").arg(error.cause()));
    }
}

void XdgAutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    // exists() follows symbolic links and is false for a dangling one, so the link is tested
    // separately and still removed. With no entry at all there is nothing to do, and that counts
    // as success.
    if (!QFileInfo::exists(entryPath()) && !QFileInfo(entryPath()).isSymLink())
        return;
    if (!file.remove())
        throw Error(QStringLiteral("Couldn't turn off launch at login: %1").arg(file.errorString()));
}

LoginItemService::Status XdgAutostartLoginItem::status() const
{
    const std::optional<QByteArray> text = RegularFile::readOrLog(entryPath(), maxEntryBytes, lcSystem, "XdgAutostartLoginItem");
    if (!text)
        return Status::notRegistered;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text->split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Each group header switches this on or off, so a Hidden key in another group, such as
            // an action's, has no effect.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        // The value keeps its surrounding spaces, which isTrue() and isFalse() trim: "Hidden =
        // TRUE" still counts as hidden.
        const QByteArray value = line.mid(equals + 1);
        if ((key == "Hidden" && isTrue(value)) || (key == "X-GNOME-Autostart-enabled" && isFalse(value)))
            return Status::notRegistered;
    }
    return Status::enabled;
}
