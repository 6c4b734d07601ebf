#include "platform/core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/core/AppPaths.h"

namespace {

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

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(filePath, QSettings::IniFormat)
{
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    return m_settings.value(storedKey(key));
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings.contains(storedKey(key));
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text == QLatin1String("true") || text.toLongLong() != 0;
    }
    return value.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.canConvert<QString>() ? value.toString() : QString();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    return objectForKey(key).toByteArray();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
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

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    return document.isArray() ? document.array().toVariantList() : QVariantList();
}

void UserDefaults::setArray(const QString& key, const QVariantList& value)
{
    setValue(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setStringArray(const QString& key, const QStringList& value)
{
    setValue(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setBool(const QString& key, bool value) { setValue(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { setValue(key, value); }
void UserDefaults::setDouble(const QString& key, double value) { setValue(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { setValue(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { setValue(key, value); }
void UserDefaults::setDictionary(const QString& key, const QVariantMap& value) { setValue(key, value); }

void UserDefaults::removeObject(const QString& key)
{
    m_settings.remove(storedKey(key));
    emit valueChanged(key);
}

void UserDefaults::synchronize()
{
    m_settings.sync();
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings.setValue(storedKey(key), value);
    emit valueChanged(key);
}

#include "moc_UserDefaults.cpp"
