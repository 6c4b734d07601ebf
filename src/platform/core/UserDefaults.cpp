#include "platform/core/UserDefaults.h"

#include "platform/core/AppNotifications.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

// A line as the settings file is written: blank, "[group]", or "key=value" with a printable
// ASCII key, in UTF-8, with a complete "@ByteArray(…)" or "@Variant(…)" value.
bool isWrittenLine(const QByteArray& line)
{
    if (line.isEmpty())
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(line);
    if (utf8.hasError())
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return false;
    if (line.startsWith('['))
        return line.endsWith(']');
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return false;
    for (const char c : line.left(equals))
        if (c < 0x21 || c > 0x7e)
            return false;
    const QByteArray value = line.mid(equals + 1).trimmed();
    if (value.startsWith("@ByteArray(") || value.startsWith("@Variant("))
        return value.endsWith(')');
    return true;
}

// The lines that read as written; a last line without its line break was cut off.
QList<QByteArray> writtenLines(const QByteArray& bytes, bool* intact)
{
    QList<QByteArray> lines = bytes.split('\n');
    *intact = bytes.isEmpty() || bytes.endsWith('\n');
    lines.removeLast(); // after the final line break, or the cut-off line
    QList<QByteArray> kept;
    for (const QByteArray& line : lines) {
        if (isWrittenLine(line))
            kept.append(line);
        else
            *intact = false;
    }
    return kept;
}

// Far above what the application stores; a larger file is not its settings file.
constexpr qint64 maxSettingsBytes = 8 * 1024 * 1024;

// As much as a settings text of some length takes; written only to learn why QSettings failed.
constexpr qsizetype causeProbeBytes = 64 * 1024;

// In memory where the system has a runtime folder: the text is made there, away from a full disk.
const QString& scratchFolder()
{
    static const QString folder = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return folder;
}

// A file of our own for QSettings to read or write: the settings file itself is only read as
// bytes, so whatever takes its place never reaches QSettings.
QString scratchFile()
{
    static std::atomic<int> serial = 0;
    return QDir(scratchFolder()).filePath(
        QStringLiteral("tavro-settings-%1-%2.ini").arg(QCoreApplication::applicationPid()).arg(++serial));
}

// The values of a settings file that was just found to be a regular file of a sane size. QSettings
// reads it in place: a copy made elsewhere for it would fail wherever the disk is full.
QVariantMap valuesOfCheckedFile(const QString& path)
{
    QVariantMap values;
    const QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        values.insert(key, file.value(key));
    return values;
}

// The values the text holds, as QSettings reads them. Throws AtomicFile::WriteError when the
// text could not be handed to it.
QVariantMap valuesOf(const QByteArray& text)
{
    // Through QSettings even when empty: the process-wide store is made before QSettings's own
    // globals otherwise, and they would be gone when it saves at exit.
    QVariantMap values;
    const QString scratch = scratchFile();
    AtomicFile::write(scratch, text, AtomicFile::privateMode);
    {
        const QSettings file(scratch, QSettings::IniFormat);
        for (const QString& key : file.allKeys())
            values.insert(key, file.value(key));
    }
    QFile::remove(scratch);
    return values;
}

// The values of a settings file as read at start. One that cannot be read as written is copied
// aside (a new name each time) and replaced by the lines that still read, so no damage is turned
// into keys and written back. One log line each for that and for a path taken by something else
// than a file. Throws AtomicFile::WriteError when damaged text could not be handed to QSettings.
QVariantMap checkedSettingsValues(const QString& path)
{
    const std::optional<QByteArray> bytes = RegularFile::readOrLog(path, maxSettingsBytes, lcSystem, "UserDefaults");
    if (!bytes)
        return valuesOf({});
    bool intact = true;
    const QList<QByteArray> kept = writtenLines(*bytes, &intact);
    if (intact)
        return valuesOfCheckedFile(path);
    const QByteArray text = kept.isEmpty() ? QByteArray() : kept.join('\n') + '\n';
    try {
        const QString aside = AtomicFile::copyAside(path);
        AtomicFile::write(path, text, AtomicFile::privateMode);
        Log::warning(lcSystem, "UserDefaults",
                     QStringLiteral("settings file %1 damaged: copied aside as %2; the %3 lines that still read are kept")
                         .arg(path, QFileInfo(aside).fileName())
                         .arg(kept.size()));
        return valuesOfCheckedFile(path);
    } catch (const AtomicFile::WriteError& error) {
        Log::warning(lcSystem, "UserDefaults",
                     QStringLiteral("settings file %1 damaged and not set aside (%2): reading what still reads")
                         .arg(path, error.cause()));
    }
    return valuesOf(text);
}

// What the file holds now; none when there is no file (anything but a file holds no settings).
// Throws AtomicFile::WriteError when it is there and cannot be read: a save would then drop
// what another writer stored.
std::optional<QVariantMap> storedValues(const QString& path)
{
    const RegularFile::Contents stored = RegularFile::read(path, maxSettingsBytes);
    switch (stored.status) {
    case RegularFile::Status::read:
        return valuesOfCheckedFile(path);
    case RegularFile::Status::missing:
    case RegularFile::Status::notRegular:
        return std::nullopt;
    case RegularFile::Status::tooLarge:
    case RegularFile::Status::failed:
        break;
    }
    throw AtomicFile::WriteError(QStringLiteral("the settings file could not be read: %1").arg(stored.failure), stored.failure);
}

// Key lines of the text: one per value, as QSettings writes it.
qsizetype keyLineCount(const QByteArray& text)
{
    qsizetype count = 0;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith('['))
            ++count;
    return count;
}

// QSettings treats '/' as a group separator; keys are stored verbatim otherwise.
QString storedKey(const QString& key)
{
    QString escaped = key;
    return escaped.replace(QLatin1Char('/'), QStringLiteral("%2F"));
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(AppPaths::userDefaultsFile());
    return defaults;
}

std::shared_ptr<UserDefaults::Shared> UserDefaults::sharedFor(const QString& filePath)
{
    static QHash<QString, std::weak_ptr<Shared>> open;
    const QString key = QFileInfo(filePath).absoluteFilePath();
    if (std::shared_ptr<Shared> shared = open.value(key).lock())
        return shared;
    auto shared = std::make_shared<Shared>();
    shared->path = filePath;
    try {
        shared->values = checkedSettingsValues(filePath);
    } catch (const AtomicFile::WriteError& error) {
        Log::warning(lcSystem, "UserDefaults", QStringLiteral("settings not read: %1").arg(error.message()));
    }
    open.insert(key, shared);
    return shared;
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_shared(sharedFor(filePath))
{
}

UserDefaults::~UserDefaults()
{
    m_closing = true;
    waitForWrite();
    // Also a change whose save failed: there may be room again by now.
    if (!m_shared->changed.isEmpty())
        saveNow();
}

QVariant UserDefaults::value(const QString& key, const QVariant& defaultValue) const
{
    return m_shared->values.value(storedKey(key), defaultValue);
}

bool UserDefaults::contains(const QString& key) const
{
    return m_shared->values.contains(storedKey(key));
}

bool UserDefaults::boolValue(const QString& key, bool defaultValue) const
{
    if (!contains(key))
        return defaultValue;
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        return text == QLatin1String("true") || text.toLongLong() != 0;
    }
    return stored.toBool();
}

qint64 UserDefaults::intValue(const QString& key, qint64 defaultValue) const
{
    return contains(key) ? value(key).toLongLong() : defaultValue;
}

double UserDefaults::doubleValue(const QString& key, double defaultValue) const
{
    return contains(key) ? value(key).toDouble() : defaultValue;
}

QString UserDefaults::stringValue(const QString& key, const QString& defaultValue) const
{
    if (!contains(key))
        return defaultValue;
    const QVariant stored = value(key);
    return stored.canConvert<QString>() ? stored.toString() : QString();
}

QStringList UserDefaults::stringListValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    if (!document.isArray())
        return {};
    QStringList strings;
    for (const QJsonValue& item : document.array()) {
        if (!item.isString())
            return {};
        strings.append(item.toString());
    }
    return strings;
}

QVariantList UserDefaults::listValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    return document.isArray() ? document.array().toVariantList() : QVariantList();
}

void UserDefaults::setList(const QString& key, const QVariantList& value)
{
    setValue(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    setValue(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::remove(const QString& key)
{
    m_shared->values.remove(storedKey(key));
    m_shared->changed.insert(storedKey(key));
    scheduleSave();
    emit valueChanged(key);
}

void UserDefaults::sync()
{
    waitForWrite();
    // As QSettings::sync: with nothing to write, what another writer stored is read.
    if (m_shared->changed.isEmpty()) {
        try {
            if (std::optional<QVariantMap> stored = storedValues(m_shared->path))
                m_shared->values = std::move(*stored);
        } catch (const AtomicFile::WriteError&) {
            // What is in memory stays; the file is left as it is.
        }
    }
    saveNow();
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_shared->values.insert(storedKey(key), value);
    m_shared->changed.insert(storedKey(key));
    scheduleSave();
    emit valueChanged(key);
}

// Changes made in one turn of the event loop are saved together.
void UserDefaults::scheduleSave()
{
    if (m_shared->savePending)
        return;
    m_shared->savePending = true;
    QMetaObject::invokeMethod(this, &UserDefaults::save, Qt::QueuedConnection);
}

void UserDefaults::save()
{
    m_shared->savePending = false;
    if (!m_shared->writingTakenIn) {
        m_shared->writeAgain = true;
        return;
    }
    startWrite();
}

void UserDefaults::startWrite()
{
    Shared& shared = *m_shared;
    if (shared.changed.isEmpty())
        return;
    QVariantMap values;
    QSet<QString> removed;
    for (const QString& key : std::as_const(shared.changed)) {
        if (shared.values.contains(key))
            values.insert(key, shared.values.value(key));
        else
            removed.insert(key);
    }
    shared.writingKeys = std::exchange(shared.changed, {});
    shared.writingTakenIn = false;
    shared.writing = QtConcurrent::run(&UserDefaults::write, shared.path, values, removed);
    if (!m_writeWatcher) {
        m_writeWatcher = new QFutureWatcher<Written>(this);
        connect(m_writeWatcher, &QFutureWatcherBase::finished, this, [this] { finishWrite(true); });
    }
    m_writeWatcher->setFuture(shared.writing);
}

void UserDefaults::finishWrite(bool continueWriting)
{
    Shared& shared = *m_shared;
    if (shared.writingTakenIn || !shared.writing.isFinished())
        return;
    shared.writingTakenIn = true;
    const Written written = shared.writing.result();
    if (written.failure.isEmpty()) {
        noteSaved();
        // What another writer stored stays; what changed since the write started is kept.
        QVariantMap values = written.values;
        for (const QString& key : std::as_const(shared.changed)) {
            if (shared.values.contains(key))
                values.insert(key, shared.values.value(key));
            else
                values.remove(key);
        }
        shared.values = values;
    } else {
        shared.changed.unite(shared.writingKeys);
        noteSaveFailure(written);
    }
    shared.writingKeys.clear();
    if (continueWriting && std::exchange(shared.writeAgain, false))
        startWrite();
}

// A failed save stays pending: it is tried again after a while, with the next change and at
// exit. The log and the application hear of it once per run of failures.
void UserDefaults::noteSaveFailure(const Written& written)
{
    const bool onTheEventLoop
        = !m_closing && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (onTheEventLoop) {
        if (!m_retryTimer) {
            m_retryTimer = new QTimer(this);
            m_retryTimer->setSingleShot(true);
            m_retryTimer->setInterval(saveRetryInterval);
            connect(m_retryTimer, &QTimer::timeout, this, &UserDefaults::scheduleSave);
            // The exit saves what is left; a timer still running when the application object is
            // gone would be taken down without its event loop.
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_retryTimer, &QTimer::stop);
        }
        m_retryTimer->start();
    }
    if (std::exchange(m_shared->lastSaveFailed, true))
        return;
    Log::warning(lcSystem, "UserDefaults",
                 QStringLiteral("settings not saved, the previous file is kept: %1").arg(written.failure));
    if (onTheEventLoop)
        emit AppNotifications::shared().settingsNotSaved(written.cause);
}

void UserDefaults::noteSaved()
{
    m_shared->lastSaveFailed = false;
    if (m_retryTimer)
        m_retryTimer->stop();
}

void UserDefaults::waitForWrite()
{
    m_shared->writing.waitForFinished();
    finishWrite(false);
}

void UserDefaults::saveNow()
{
    m_shared->savePending = false;
    m_shared->writeAgain = false;
    QVariantMap values;
    QSet<QString> removed;
    for (const QString& key : std::as_const(m_shared->changed)) {
        if (m_shared->values.contains(key))
            values.insert(key, m_shared->values.value(key));
        else
            removed.insert(key);
    }
    if (values.isEmpty() && removed.isEmpty())
        return;
    const Written written = write(m_shared->path, values, removed);
    if (!written.failure.isEmpty()) {
        noteSaveFailure(written);
        return;
    }
    noteSaved();
    m_shared->changed.clear();
    m_shared->values = written.values;
}

UserDefaults::Written UserDefaults::write(const QString& path, const QVariantMap& values, const QSet<QString>& removed)
{
    try {
        // What another writer stored meanwhile stays, apart from the keys changed here.
        QVariantMap merged = storedValues(path).value_or(QVariantMap());
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            merged.insert(value.key(), value.value());
        for (const QString& key : removed)
            merged.remove(key);
        AtomicFile::write(path, iniText(merged), AtomicFile::privateMode);
        return {merged, {}, {}};
    } catch (const AtomicFile::WriteError& error) {
        return {{}, error.message(), error.cause()};
    }
}

QByteArray UserDefaults::iniText(const QVariantMap& values)
{
    const QString scratch = scratchFile();
    {
        QSettings writer(scratch, QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            writer.setValue(value.key(), value.value());
        writer.sync();
    }
    const QByteArray text = RegularFile::read(scratch, maxSettingsBytes).bytes;
    QFile::remove(scratch);
    bool intact = true;
    writtenLines(text, &intact);
    if (!intact || keyLineCount(text) != values.size()) {
        // QSettings says only that it failed: a write of our own there names the cause (a full disk).
        AtomicFile::write(scratch, QByteArray(causeProbeBytes, '\n'), AtomicFile::privateMode);
        QFile::remove(scratch);
        const QString failure = QStringLiteral("the settings could not be written whole in %1").arg(scratchFolder());
        throw AtomicFile::WriteError(failure, failure);
    }
    return text;
}
#include "moc_UserDefaults.cpp"
