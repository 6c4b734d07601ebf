#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QTimer;

// The application's small persistent state, one value per verbatim key.
// Absent values read as the caller's default (false, 0 or empty unless given); nothing is
// registered as a default.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The process-wide store (the organisation and application names pick its file).
    static UserDefaults& standard();

    // A store over its own file, for tests and tools.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    // Saves what is still pending, a change whose save failed included.
    ~UserDefaults() override;

    // The stored value, or `defaultValue` when the key holds none.
    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    // Typed reads; an absent key reads as `defaultValue`.
    // Also true for the text "true" or a non-zero number, as the settings file reads booleans back.
    bool boolValue(const QString& key, bool defaultValue = false) const;
    qint64 intValue(const QString& key, qint64 defaultValue = 0) const;
    double doubleValue(const QString& key, double defaultValue = 0) const;
    // Empty when the key holds something that is not text.
    QString stringValue(const QString& key, const QString& defaultValue = {}) const;
    // A list stored with setStringList(); empty when absent or when the key holds anything else.
    QStringList stringListValue(const QString& key) const;
    // A list stored with setList(); empty when absent or when the key holds anything else.
    QVariantList listValue(const QString& key) const;
    bool contains(const QString& key) const;

    // Stores the value as it is: a value read with value() is copied to another key unchanged.
    void setValue(const QString& key, const QVariant& value);
    // Stored as JSON text: the settings file would turn an empty list into an invalid value and
    // read a one-item list back as a plain string.
    void setStringList(const QString& key, const QStringList& value);
    // A list of strings, whole numbers, booleans, lists and string-keyed maps, stored as JSON text
    // like setStringList(); whole numbers read back as integers.
    void setList(const QString& key, const QVariantList& value);
    void remove(const QString& key);

    // Writes pending changes to disk now; they are written on exit anyway. The file is replaced
    // in one step: a disk that fills up leaves the previous file whole, and one line says why
    // (AppNotifications::settingsNotSaved tells the application, once until a save succeeds).
    // A failed save is tried again every saveRetryInterval and at exit.
    void sync();

    static constexpr int saveRetryInterval = 10'000; // milliseconds

signals:
    void valueChanged(const QString& key);

private:
    // What a write left: the file's values after it, or why it failed.
    struct Written
    {
        QVariantMap values;
        QString failure;
        // The system's cause alone ("No space left on device"), for the user.
        QString cause;
    };

    void scheduleSave();
    void save();
    // Hands the changes to a write off the GUI thread: a save, with its read of the file and
    // its flush to disk, must not hold up the frame that shows the change.
    void startWrite();
    // Takes in the finished write's outcome (once); with `continueWriting`, starts the write of
    // the changes made meanwhile.
    void finishWrite(bool continueWriting);
    // Waits for the running write and takes in its outcome.
    void waitForWrite();
    void saveNow();
    void noteSaveFailure(const Written& written);
    void noteSaved();
    // The file's values after the changes (`values` for the changed keys, `removed` gone) are
    // merged into what it holds now, and the file replaced in one step.
    static Written write(const QString& path, const QVariantMap& values, const QSet<QString>& removed);
    // The file's text for the values, made by QSettings in a scratch file; throws
    // AtomicFile::WriteError when it could not be made whole.
    static QByteArray iniText(const QVariantMap& values);

    // One per file in the process, shared by every store over it (as QSettings shares its file),
    // so that a second store sees what the first has not saved yet.
    struct Shared
    {
        QString path;
        QVariantMap values;
        // Changed since the last save; merged into what the file holds then, as QSettings would.
        QSet<QString> changed;
        bool savePending = false;
        bool lastSaveFailed = false;
        // The write running off the GUI thread (one at a time, so they land in order), the keys
        // it carries, and whether changes came while it ran.
        QFuture<Written> writing;
        QSet<QString> writingKeys;
        bool writingTakenIn = true;
        bool writeAgain = false;
    };
    static std::shared_ptr<Shared> sharedFor(const QString& filePath);

    std::shared_ptr<Shared> m_shared;
    QFutureWatcher<Written>* m_writeWatcher = nullptr;
    QTimer* m_retryTimer = nullptr;
    bool m_closing = false;
};
