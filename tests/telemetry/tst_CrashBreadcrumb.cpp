/*
 * Checks that a breadcrumb survives the way to JSON and back, and to its file and back. The
 * encoding tests pin the written keys and the strictness of the reader, each case changing one key
 * of a complete object. The saving tests read the file back from the path the class itself names;
 * that path is shared by them, so each saves its own starting value first. They need XDG_DATA_HOME
 * to be set.
 */
#include "telemetry/CrashBreadcrumb.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

Q_DECLARE_METATYPE(CrashBreadcrumb)
Q_DECLARE_METATYPE(std::optional<CrashBreadcrumb>)

namespace {

CrashBreadcrumb breadcrumb(QMap<QString, QString> loops = {{"1", "dunes"}, {"2", "tide"}})
{
    // The quarter second has an exact binary form, so the time can be compared for equality after
    // its trip through text.
    return {QStringLiteral("INSTALL-1"), QStringLiteral("1.4.0"), QStringLiteral("812"), loops, 2, 1765000000.25};
}

// An undefined value stands for a missing key, which lets one table column hold both removals and
// replacements.
QJsonObject changed(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// A file that cannot be opened reads as empty bytes, so the comparison in the test fails instead
// of the helper.
QByteArray fileContent()
{
    QFile file(CrashBreadcrumb::fileURL());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_CrashBreadcrumb : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data()
    {
        QTest::addColumn<CrashBreadcrumb>("value");
        QTest::addColumn<QJsonObject>("loops");
        QTest::newRow("two displays") << breadcrumb() << QJsonObject{{"1", "dunes"}, {"2", "tide"}};
        QTest::newRow("no loop on any display: an empty object") << breadcrumb({}) << QJsonObject();
    }
    void encodes()
    {
        QFETCH(CrashBreadcrumb, value);
        QFETCH(QJsonObject, loops);
        const QJsonObject object = QJsonDocument::fromJson(*value.encoded()).object();
        // The count catches a key that is written without being checked here.
        QCOMPARE(object.keys().size(), 6);
        QCOMPARE(object.value("loopIdPerDisplay"), QJsonValue(loops));
        QCOMPARE(object.value("displayCount"), QJsonValue(2));
        QCOMPARE(object.value("updatedAt").toDouble(), 1765000000.25);
        QCOMPARE(CrashBreadcrumb::decoded(*value.encoded()), std::optional<CrashBreadcrumb>(value));
    }

    void decodes_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("decodes");
        const QJsonObject full = breadcrumb().toJson();
        const QJsonValue missing(QJsonValue::Undefined);
        // One row for each written key: none of the six may be missing.
        for (const QString& key : full.keys())
            QTest::addRow("no %s", qPrintable(key)) << changed(full, key, missing) << false;
        QTest::newRow("displayCount as a string") << changed(full, "displayCount", "2") << false;
        QTest::newRow("a loop id that is no string") << changed(full, "loopIdPerDisplay", QJsonObject{{"1", 4}}) << false;
        QTest::newRow("loops as an array") << changed(full, "loopIdPerDisplay", QJsonArray{"dunes"}) << false;
        QTest::newRow("unknown keys ignored") << changed(full, "theme", "dark") << true;
    }
    void decodes()
    {
        QFETCH(QJsonObject, object);
        QFETCH(bool, decodes);
        QCOMPARE(CrashBreadcrumb::fromJson(object).has_value(), decodes);
    }

    void savingTwiceKeepsTheSecond()
    {
        CrashBreadcrumb first = breadcrumb();
        first.save();
        QCOMPARE(CrashBreadcrumb::decoded(fileContent()), std::optional<CrashBreadcrumb>(first));
        const CrashBreadcrumb second = breadcrumb({{"7", "aurora"}});
        second.save();
        QCOMPARE(CrashBreadcrumb::decoded(fileContent()), std::optional<CrashBreadcrumb>(second));
        QVERIFY(CrashBreadcrumb::fileURL().startsWith(qEnvironmentVariable("XDG_DATA_HOME") + "/tavro/"));
    }

    void failedSaveKeepsTheOldFile()
    {
        const CrashBreadcrumb kept = breadcrumb();
        kept.save();
        CrashBreadcrumb unwritable = breadcrumb({{"9", "x"}});
        // JSON has no number for infinity, so this breadcrumb cannot be written; the save must
        // give up before it touches the existing file.
        unwritable.updatedAt = std::numeric_limits<double>::infinity();
        unwritable.save();
        QCOMPARE(CrashBreadcrumb::decoded(fileContent()), std::optional<CrashBreadcrumb>(kept));
    }
};

QTEST_GUILESS_MAIN(tst_CrashBreadcrumb)
#include "tst_CrashBreadcrumb.moc"
