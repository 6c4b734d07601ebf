#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The application's small persistent state, one value per verbatim key.
// Absent values read as false, 0 or empty; nothing is registered as a default.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The process-wide store (the organisation and application names pick its file).
    static UserDefaults& standard();

    // A store over its own file, for tests and tools.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    // Saves what is still pending.
    ~UserDefaults() override;

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariant objectForKey(const QString& key) const;
    // A dictionary stored with setDictionary(); empty when the key holds anything else.
    QVariantMap dictionaryForKey(const QString& key) const;
    // A list stored with setStringArray(); empty when absent or when the key holds anything else.
    QStringList stringArrayForKey(const QString& key) const;
    // A list stored with setArray(); empty when absent or when the key holds anything else.
    QVariantList arrayForKey(const QString& key) const;
    bool contains(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    // Any value as objectForKey() returned it: copies a stored value to another key unchanged.
    void setObject(const QString& key, const QVariant& value);
    // Stored as JSON text: the settings file would turn an empty list into an invalid value and
    // read a one-item list back as a plain string.
    void setStringArray(const QString& key, const QStringList& value);
    // A list of strings, whole numbers, booleans, lists and string-keyed maps, stored as JSON text
    // like setStringArray(); whole numbers read back as integers.
    void setArray(const QString& key, const QVariantList& value);
    void removeObject(const QString& key);

    // Writes pending changes to disk now; they are written on exit anyway. The file is replaced
    // in one step: a disk that fills up leaves the previous file whole, and one line says why.
    void synchronize();

signals:
    void valueChanged(const QString& key);

private:
    void setValue(const QString& key, const QVariant& value);
    void scheduleSave();
    void save();
    // The file's text for the values, made by QSettings in a scratch file; empty with `failure`
    // set when it could not be made whole.
    QByteArray iniText(const QVariantMap& values, QString* failure) const;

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
    };
    static std::shared_ptr<Shared> sharedFor(const QString& filePath);

    std::shared_ptr<Shared> m_shared;
};
