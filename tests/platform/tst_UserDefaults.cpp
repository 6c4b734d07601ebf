#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>
#include <QtTest>

class TestUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    void keysAreVerbatimAndSurviveAReload()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            UserDefaults defaults(file);
            defaults.setBool(QStringLiteral("frameRateCap30"), true);
            defaults.setString(QStringLiteral("tavro.installId"), QStringLiteral("ABC"));
            defaults.setData(QStringLiteral("tavro.displayAssignments.v1"), QByteArray("{\"a\":1}"));
            defaults.setInteger(QStringLiteral("odd/key with spaces"), 42);
            defaults.setDictionary(QStringLiteral("tavro.crash.reportedSignatures"),
                                   {{"ab", 1765000000.5}, {"cd", QStringLiteral("text")}});
        }
        UserDefaults defaults(file);
        QVERIFY(defaults.boolForKey(QStringLiteral("frameRateCap30")));
        QCOMPARE(defaults.stringForKey(QStringLiteral("tavro.installId")), QStringLiteral("ABC"));
        QCOMPARE(defaults.dataForKey(QStringLiteral("tavro.displayAssignments.v1")), QByteArray("{\"a\":1}"));
        QCOMPARE(defaults.integerForKey(QStringLiteral("odd/key with spaces")), 42);
        QVERIFY(!defaults.contains(QStringLiteral("odd")));
        const QVariantMap dictionary = defaults.dictionaryForKey(QStringLiteral("tavro.crash.reportedSignatures"));
        QCOMPARE(dictionary.value("ab").typeId(), QMetaType::Double); // values keep their types
        QCOMPARE(dictionary.value("ab").toDouble(), 1765000000.5);
        QCOMPARE(dictionary.value("cd").typeId(), QMetaType::QString);
        QVERIFY(defaults.dictionaryForKey(QStringLiteral("tavro.installId")).isEmpty());
    }

    void stringArraysSurviveAReload_data()
    {
        QTest::addColumn<QStringList>("strings");
        QTest::newRow("empty") << QStringList {};
        QTest::newRow("one item") << QStringList { QStringLiteral("welcome-2026") };
        QTest::newRow("several, with separators") << QStringList { "a,b", "", "c d", "\"q\"", "é/ü" };
    }

    void stringArraysSurviveAReload()
    {
        QFETCH(QStringList, strings);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            UserDefaults defaults(file);
            defaults.setStringArray(QStringLiteral("tavro.seenNoticeIds"), strings);
        }
        UserDefaults defaults(file);
        QVERIFY(defaults.contains(QStringLiteral("tavro.seenNoticeIds")));
        QCOMPARE(defaults.stringArrayForKey(QStringLiteral("tavro.seenNoticeIds")), strings);
    }

    void storedNonListsReadAsEmptyArrays_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("plain string") << QVariant(QStringLiteral("welcome"));
        QTest::newRow("number") << QVariant(7);
        QTest::newRow("JSON object") << QVariant(QString::fromUtf8("{\"a\":\"b\"}"));
        QTest::newRow("JSON list with a number") << QVariant(QString::fromUtf8("[\"a\",1]"));
        QTest::newRow("settings list") << QVariant(QStringList { "a", "b" });
    }

    void storedNonListsReadAsEmptyArrays()
    {
        QFETCH(QVariant, stored);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("tavro.seenNoticeIds"), stored);
        }
        UserDefaults defaults(file);
        QVERIFY(defaults.stringArrayForKey(QStringLiteral("tavro.seenNoticeIds")).isEmpty());
        QVERIFY(defaults.stringArrayForKey(QStringLiteral("absent")).isEmpty());
    }

    void absentValuesReadAsEmpty()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        QVERIFY(!defaults.boolForKey(QStringLiteral("pauseOnBattery")));
        QCOMPARE(defaults.integerForKey(QStringLiteral("x")), 0);
        QVERIFY(defaults.stringForKey(QStringLiteral("x")).isEmpty());
        QVERIFY(defaults.dataForKey(QStringLiteral("x")).isEmpty());
        defaults.setBool(QStringLiteral("pauseOnBattery"), true);
        defaults.removeObject(QStringLiteral("pauseOnBattery"));
        QVERIFY(!defaults.boolForKey(QStringLiteral("pauseOnBattery")));
    }

    void appFoldersAreLowerCaseUnderTheirXdgHomes()
    {
        const struct {
            QString folder;
            const char* home;
        } rows[] = {
            { AppPaths::subdirectory(QStringLiteral("user-videos")), "XDG_DATA_HOME" },
            { AppPaths::cacheSubdirectory(QStringLiteral("cache")), "XDG_CACHE_HOME" },
            { QFileInfo(AppPaths::userDefaultsFile()).path(), "XDG_CONFIG_HOME" },
        };
        for (const auto& row : rows) {
            QVERIFY2(QFileInfo(row.folder).isDir(), qPrintable(row.folder));
            QVERIFY2(row.folder.startsWith(qEnvironmentVariable(row.home) + QStringLiteral("/tavro")),
                     qPrintable(row.folder));
        }
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
