/*
 * Checks the installation id against a defaults store kept in an ini file. Every test makes its
 * own temporary directory and store, so no stored id passes from one to the next. The id is asked
 * for through InstallID::current and then compared with a second call, a reopened store, the raw
 * file or the stored key.
 */
#include "account/InstallID.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_InstallID : public QObject
{
    Q_OBJECT

private slots:
    void stableAcrossCallsAndStores()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        QString first;
        {
            // The inner scope destroys this store before the same file is opened again below.
            UserDefaults defaults(file);
            first = InstallID::current(defaults);
            QCOMPARE(InstallID::current(defaults), first);
        }
        UserDefaults reopened(file);
        QCOMPARE(InstallID::current(reopened), first);
        QCOMPARE(reopened.stringValue(QStringLiteral("tavro.installId")), first);
    }

    // The new id is on disk as soon as it is made, before the store is closed or the event loop
    // runs: an application killed right after its first launch keeps it.
    void newIdIsOnDiskAtOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        UserDefaults defaults(file);
        const QString created = InstallID::current(defaults);
        // A separate handle sees only what has reached the file, not values the open store still
        // holds in memory.
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY2(stored.readAll().contains(created.toUtf8()), "the id is in the file");
    }

    void emptyStoredValueIsReplacedByAnUpperCaseUuid()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        // The key is present but empty, so a test for its mere presence would hand out an empty
        // id.
        defaults.setValue(QStringLiteral("tavro.installId"), QString());
        const QString created = InstallID::current(defaults);
        static const QRegularExpression canonical(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY2(canonical.match(created).hasMatch(), qPrintable(created));
        QCOMPARE(defaults.stringValue(QStringLiteral("tavro.installId")), created);
    }
};

QTEST_GUILESS_MAIN(tst_InstallID)
#include "tst_InstallID.moc"
