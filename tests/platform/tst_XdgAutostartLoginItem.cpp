// The autostart entry in the test's own XDG_CONFIG_HOME (run-isolated makes a throwaway one).
#include "platform/system/XdgAutostartLoginItem.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Runs the login item against real files. Tests share nothing but the two paths that init() sets,
// and each one builds its own item from them.
class tst_XdgAutostartLoginItem : public QObject
{
    Q_OBJECT

    QString m_folder;
    QString m_program;

    XdgAutostartLoginItem item() const { return XdgAutostartLoginItem(m_folder, m_program); }

    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
    // to the callers.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_folder = XdgAutostartLoginItem::userAutostartFolder();
        QDir(m_folder).removeRecursively();
        // removeRecursively() deals with a folder. This line deals with a plain file at the same
        // path, which is what aFileInPlaceOfTheFolderIsAClearError leaves behind.
        QFile::remove(m_folder);
        // No file is created at this path; it only has to appear in the entry. The space in it
        // makes the Exec line need quotes.
        m_program = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavro App/bin/tavro");
    }

    void folderIsUnderTheUsersConfigHome()
    {
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY2(!configHome.isEmpty() && configHome.startsWith(QDir::tempPath()), "run through run-isolated");
        QCOMPARE(m_folder, configHome + QStringLiteral("/autostart"));
        QCOMPARE(item().entryPath(), m_folder + QStringLiteral("/com.vxj.zizivezizodov.desktop"));
    }

    void registerWritesAnEnabledEntryThatRunsThisProgram()
    {
        XdgAutostartLoginItem login = item();
        QCOMPARE(login.status(), LoginItemService::Status::notRegistered);
        login.registerItem();
        QCOMPARE(login.status(), LoginItemService::Status::enabled);
        const QByteArray entry = read(login.entryPath());
        // The group header must be the very first line. The checks below begin and end with a line
        // break, so they match a whole line and not, for example, the end of a longer key.
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nName=TAVRO\n"));
        QVERIFY2(entry.contains("\nExec=\"" + m_program.toUtf8() + "\"\n"), entry.constData());
        // Nothing else is left in the folder (no temporary file).
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("com.vxj.zizivezizodov.desktop")});

        // Registering again rewrites the same entry.
        login.registerItem();
        // Byte for byte the same, so a second registration neither appends to the entry nor
        // changes it.
        QCOMPARE(read(login.entryPath()), entry);
    }

    void unregisterRemovesTheEntryAndNeedsNone()
    {
        XdgAutostartLoginItem login = item();
        // Failure is reported by an exception, so returning normally is the whole check.
        login.unregisterItem(); // nothing registered: success
        login.registerItem();
        login.unregisterItem();
        QVERIFY(!QFile::exists(login.entryPath()));
        QCOMPARE(login.status(), LoginItemService::Status::notRegistered);
    }

    // The test puts each row's text at the end of a valid entry. A key therefore lands in the
    // [Desktop Entry] group unless the row opens a group of its own.
    void switchedOffEntriesCountAsOff_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<LoginItemService::Status>("status");
        QTest::newRow("hidden") << QByteArray("Hidden=true\n") << LoginItemService::Status::notRegistered;
        QTest::newRow("GNOME switch off") << QByteArray("X-GNOME-Autostart-enabled=false\n")
                                          << LoginItemService::Status::notRegistered;
        QTest::newRow("GNOME switch on") << QByteArray("X-GNOME-Autostart-enabled=true\n")
                                         << LoginItemService::Status::enabled;
        QTest::newRow("hidden false") << QByteArray("Hidden=false\n") << LoginItemService::Status::enabled;
        // This Hidden belongs to the action's group, so it must not switch off the entry. A search
        // for the text alone, without regard to groups, would fail this row.
        QTest::newRow("hidden in another group") << QByteArray("[Desktop Action x]\nHidden=true\n")
                                                 << LoginItemService::Status::enabled;
    }

    void switchedOffEntriesCountAsOff()
    {
        QFETCH(QByteArray, extra);
        QFETCH(LoginItemService::Status, status);
        XdgAutostartLoginItem login = item();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(!TestFiles::write(QDir(m_folder), QFileInfo(login.entryPath()).fileName(),
                                  "[Desktop Entry]\nType=Application\nName=TAVRO\nExec=tavro\n" + extra)
                     .isEmpty());
        QCOMPARE(login.status(), status);
        // Turning it on makes a plain entry again.
        login.registerItem();
        // Holds for the rows that began switched off as well: registering has to get rid of
        // Hidden=true, not just find that the file exists.
        QCOMPARE(login.status(), LoginItemService::Status::enabled);
    }

    // With a plain file at the folder's path the entry has nowhere to go. Registering must throw
    // an error that names the path, and must not clear the file away to make room.
    void aFileInPlaceOfTheFolderIsAClearError()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_folder).path()));
        QVERIFY(!TestFiles::write(QDir(QFileInfo(m_folder).path()), QStringLiteral("autostart"), "not a folder").isEmpty());
        XdgAutostartLoginItem login = item();
        try {
            login.registerItem();
            // QFAIL records the failure and leaves the test, so a registration that works is not
            // mistaken for the expected error.
            QFAIL("registering succeeded");
        } catch (const LoginItemService::Error& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Couldn't turn on launch at login")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(m_folder), qPrintable(error.message()));
        }
        QCOMPARE(read(m_folder), QByteArray("not a folder"));
        QCOMPARE(login.status(), LoginItemService::Status::notRegistered);
        // There is no entry to remove, so this must succeed even with the file in the way; an
        // exception would fail the test.
        login.unregisterItem();
    }

    void aFolderInPlaceOfTheEntryIsAClearError()
    {
        XdgAutostartLoginItem login = item();
        // Creates the autostart folder and, inside it, a folder with the entry's own file name.
        QVERIFY(QDir().mkpath(login.entryPath()));
        QVERIFY_THROWS_EXCEPTION(LoginItemService::Error, login.registerItem());
        // Unlike a missing entry, something that exists but is not a file is an error, and the
        // folder must still be there afterwards.
        QVERIFY_THROWS_EXCEPTION(LoginItemService::Error, login.unregisterItem());
        QVERIFY(QFileInfo(login.entryPath()).isDir());
        QCOMPARE(login.status(), LoginItemService::Status::notRegistered);
    }

    void execQuotesWhatTheRulesReserve_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/tavro") << QStringLiteral("/usr/bin/tavro");
        QTest::newRow("space") << QStringLiteral("/opt/my apps/tavro") << QStringLiteral("\"/opt/my apps/tavro\"");
        // Inside quotes ", `, $ and \ take a backslash, which the string escape then doubles.
        QTest::newRow("dollar and quote") << QStringLiteral("/opt/$x\"y/tavro")
                                          << QStringLiteral("\"/opt/\\\\$x\\\\\"y/tavro\"");
        // One backslash becomes two by the quoting rule and four by the string escape. The C++
        // literal doubles them once more, so eight are written here.
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/tavro") << QStringLiteral("\"/opt/a\\\\\\\\b/tavro\"");
        // A percent sign starts a field code in Exec, so a literal one is doubled. That alone
        // needs no quotes.
        QTest::newRow("percent") << QStringLiteral("/opt/100%/tavro") << QStringLiteral("/opt/100%%/tavro");
        QTest::newRow("semicolon") << QStringLiteral("/opt/a;b/tavro") << QStringLiteral("\"/opt/a;b/tavro\"");
        // A raw line break would end the Exec line, so it is written as a backslash and an n. Only
        // the string escape applies, hence a single backslash.
        QTest::newRow("line break") << QStringLiteral("/opt/a\nb/tavro") << QStringLiteral("\"/opt/a\\nb/tavro\"");
    }

    void execQuotesWhatTheRulesReserve()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartLoginItem::execValue(program), exec);
    }
};

// Files and strings need no display, so a core application is enough.
QTEST_GUILESS_MAIN(tst_XdgAutostartLoginItem)
#include "tst_XdgAutostartLoginItem.moc"
