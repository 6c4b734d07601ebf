/*
 * Checks a settings store against the INI file behind it. Each case works on `defaults.ini` in its
 * own temporary folder, closes or syncs one `UserDefaults` there, then looks at the result through
 * a second store, a plain `QSettings` or the raw bytes. Inner scopes matter throughout: the end of
 * a scope closes a store, flushes a `QSettings` or lifts a size limit, and the checks after it
 * count on that having happened. Failure cases also count captured log lines and the
 * `settingsNotSaved` signal, since one failure must be reported once. The last case leaves the
 * store aside and looks at the application's folders under the XDG homes.
 */
#include "platform/core/AppNotifications.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"

#include <QSignalSpy>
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
            // This store is closed by the end of the scope, without a `sync()`, so what the second
            // store reads shows that closing alone saves.
            UserDefaults defaults(file);
            defaults.setValue(QStringLiteral("frameRateCap30"), true);
            defaults.setValue(QStringLiteral("tavro.installId"), QStringLiteral("ABC"));
            defaults.setValue(QStringLiteral("tavro.displayAssignments.v1"), QByteArray("{\"a\":1}"));
            defaults.setValue(QStringLiteral("odd/key with spaces"), 42);
            defaults.setValue(QStringLiteral("tavro.crash.reportedSignatures"),
                              QVariantMap {{"ab", 1765000000.5}, {"cd", QStringLiteral("text")}});
        }
        UserDefaults defaults(file);
        QVERIFY(defaults.boolValue(QStringLiteral("frameRateCap30")));
        QCOMPARE(defaults.stringValue(QStringLiteral("tavro.installId")), QStringLiteral("ABC"));
        QCOMPARE(defaults.value(QStringLiteral("tavro.displayAssignments.v1")).toByteArray(), QByteArray("{\"a\":1}"));
        QCOMPARE(defaults.intValue(QStringLiteral("odd/key with spaces")), 42);
        // `QSettings` takes a slash as a group separator, so `odd` exists at most as a group in
        // the file. A group without a value of its own must not count as a key.
        QVERIFY(!defaults.contains(QStringLiteral("odd")));
        const QVariantMap dictionary = defaults.value(QStringLiteral("tavro.crash.reportedSignatures")).toMap();
        QCOMPARE(dictionary.value("ab").typeId(), QMetaType::Double); // values keep their types
        // The value needs a full double: near 1.7 billion a 32-bit float moves in steps of 128 and
        // would lose the .5.
        QCOMPARE(dictionary.value("ab").toDouble(), 1765000000.5);
        QCOMPARE(dictionary.value("cd").typeId(), QMetaType::QString);
        // A value of another type reads as an empty map, not as an error: the stored text `ABC`
        // gives no entries.
        QVERIFY(defaults.value(QStringLiteral("tavro.installId")).toMap().isEmpty());
    }

    // Saves run off the GUI thread: changes made while one runs follow it in order, a value
    // another writer stored stays, and a store closed while a write runs leaves its last values.
    void writesInTheBackgroundLandInOrder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        // Asks the file through a separate `QSettings`, because the store answers from its own
        // memory and would show a new value before it is saved.
        const auto stored = [&](const QString& key) { return QSettings(file, QSettings::IniFormat).value(key); };
        {
            UserDefaults defaults(file);
            defaults.setValue(QStringLiteral("n"), 1);
            QCoreApplication::processEvents(); // the first write starts
            // This change may arrive while the write of 1 is still running. If the two landed in
            // the wrong order, the file would be left with 1 and the wait for 2 below would run
            // out.
            defaults.setValue(QStringLiteral("n"), 2);
            defaults.setValue(QStringLiteral("gone"), true);
            QCoreApplication::processEvents();
            defaults.remove(QStringLiteral("gone"));
            QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("n")).toInt(), 2, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!stored(QStringLiteral("gone")).isValid(), 60000);
            {
                // The inner scope makes `QSettings` write in its destructor, so `other` is in the
                // file before the store saves again. A store that wrote back only the keys it
                // knows would drop it.
                QSettings other(file, QSettings::IniFormat);
                other.setValue(QStringLiteral("other"), QStringLiteral("kept"));
            }
            defaults.setValue(QStringLiteral("n"), 3);
            QCoreApplication::processEvents();
            // No turn of the event loop follows, so only the closing of the store can bring the 4
            // to the file.
            defaults.setValue(QStringLiteral("n"), 4);
        }
        // Compared at once, without a retry: the destructor must not return before the last write
        // is done.
        QCOMPARE(stored(QStringLiteral("n")).toInt(), 4);
        QCOMPARE(stored(QStringLiteral("other")).toString(), QStringLiteral("kept"));
        UserDefaults reopened(file);
        QCOMPARE(reopened.intValue(QStringLiteral("n")), 4);
        QCOMPARE(reopened.stringValue(QStringLiteral("other")), QStringLiteral("kept"));
        QVERIFY(!reopened.contains(QStringLiteral("gone")));
    }

    // A file as the store writes it, with every kind of value, reads back without being taken
    // for a damaged one.
    void aFileAsWrittenIsNotSetAside()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            UserDefaults defaults(file);
            // The length is given because the array starts with a zero byte, and without it the
            // text would end there and be empty. The parentheses and the line break could be
            // mistaken for the end of an `@ByteArray(...)` entry if they were not escaped.
            defaults.setValue(QStringLiteral("bytes"), QByteArray("\x00\x01\xff\n)(", 6));
            defaults.setValue(QStringLiteral("text"), QStringLiteral("two\nlines, \"quoted\" and ünïcødé = ok"));
            defaults.setValue(QStringLiteral("map"), QVariantMap {{"a", 1.5}, {"b", QStringLiteral("x")}});
            defaults.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
            defaults.setValue(QStringLiteral("odd/key with spaces"), -7);
        }
        // Capturing starts after the first store has closed, so only lines from reading the file
        // back count.
        LogCapture log;
        UserDefaults defaults(file);
        QCOMPARE(defaults.value(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\x01\xff\n)(", 6));
        // A copy put aside would appear here as a second file name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("defaults.ini")});
        QVERIFY2(log.lines().filter(QStringLiteral("[UserDefaults]")).isEmpty(), qPrintable(log.lines().join('\n')));
    }

    // A settings file cut off or overwritten with junk: copied aside once (a new name each time)
    // before anything is written, one line says so, and the values that still read are kept.
    void aDamagedFileIsCopiedAsideAndWhatReadsIsKept_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<QStringList>("kept");
        const QByteArray whole = "[General]\ntavro.installId=ABC\nframeRateCap30=true\n"
                                 "tavro.displayAssignments.v1=@ByteArray({\"1\":\"dunes\"})\n";
        // The six bytes cut off are `es"})` and the line break, so the last value stops at `dun`
        // with its quote and parenthesis still open. Its key is therefore the one missing from the
        // kept list.
        QTest::newRow("cut off in a value")
            << whole.left(whole.size() - 6) << QStringList{QStringLiteral("tavro.installId"), QStringLiteral("frameRateCap30")};
        QByteArray junk(4096, '\0');
        // Computed rather than drawn, so each run gets the same bytes. The first is 13, the second
        // (7919 + 13) % 251 = 151; 251 is prime, so the values 0 to 250 each come once before the
        // pattern repeats.
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << junk << QStringList{};
        // The broken line comes last, so all three good keys are expected and nothing for the junk
        // line itself.
        QTest::newRow("junk after good lines")
            << whole + QByteArray("\xff\xfe=\x01\x02\n", 6) << QStringList{QStringLiteral("tavro.installId"), QStringLiteral("frameRateCap30"), QStringLiteral("tavro.displayAssignments.v1")};
    }
    void aDamagedFileIsCopiedAsideAndWhatReadsIsKept()
    {
        QFETCH(QByteArray, damage);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        // The second round damages the same file again while the first copy still lies beside it.
        // A reused name would leave one copy where `round` asks for two.
        for (int round = 1; round <= 2; ++round) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damage);
            out.close();
            LogCapture log;
            {
                UserDefaults defaults(file);
                // Counted straight after the constructor: the damage has to be noticed and
                // reported on opening, not at the first save.
                QCOMPARE(log.lines().filter(QStringLiteral("[UserDefaults] settings file")).size(), 1);
                const QStringList keys = QSettings(file, QSettings::IniFormat).allKeys();
                // Compared as sets because the order of keys does not matter, but the match is
                // exact: a key made up from the junk fails just as a lost one does.
                QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), QSet<QString>(kept.cbegin(), kept.cend()));
                if (kept.contains(QStringLiteral("tavro.installId")))
                    QCOMPARE(defaults.stringValue(QStringLiteral("tavro.installId")), QStringLiteral("ABC"));
                defaults.setValue(QStringLiteral("written"), true);
            }
            const QStringList asides = QDir(dir.path()).entryList({QStringLiteral("defaults.unreadable-*")});
            QCOMPARE(asides.size(), round);
            for (const QString& aside : asides) {
                QFile copy(dir.filePath(aside));
                QVERIFY(copy.open(QIODevice::ReadOnly));
                // Holds for the copies of both rounds, byte for byte, so the copy is made from the
                // damaged file and not from what could be read of it.
                QCOMPARE(copy.readAll(), damage);
            }
            QVERIFY(UserDefaults(file).boolValue(QStringLiteral("written")));
        }
    }

    // The store's own save on a disk that fills up mid-file keeps the previous file whole.
    void aFullDiskKeepsThePreviousFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            UserDefaults defaults(file);
            defaults.setValue(QStringLiteral("tavro.installId"), QStringLiteral("ABC"));
        }
        // Read as raw bytes before the second store opens, so that the later comparison also
        // catches a file that was rewritten with the same values but in another form.
        QFile before(file);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray previous = before.readAll();
        before.close();
        UserDefaults defaults(file);
        // Set before the limit applies, but no event loop turn follows, so the save is left to the
        // `sync()` below, which runs under the limit.
        defaults.setValue(QStringLiteral("big"), QByteArray(8192, 'x'));
        {
            LogCapture log;
            // The limit lies 10 bytes above the old file's size, while the new value alone has
            // 8192. Writing can begin and then breaks off, which would leave a torn file if the
            // store wrote in place.
            FileSizeLimit::Scoped full(previous.size() + 10);
            defaults.sync();
            QFile after(file);
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), previous);
            QCOMPARE(log.lines().filter(QStringLiteral("[UserDefaults] settings not saved, the previous file is kept")).size(), 1);
        }
        // The change stays in memory and reaches the file once there is room.
        QCOMPARE(defaults.value(QStringLiteral("big")).toByteArray(), QByteArray(8192, 'x'));
        defaults.sync();
        QCOMPARE(UserDefaults(file).value(QStringLiteral("big")).toByteArray(), QByteArray(8192, 'x'));
        QCOMPARE(UserDefaults(file).stringValue(QStringLiteral("tavro.installId")), QStringLiteral("ABC"));
    }

    // Something else than a file in the settings file's place: it is never waited on nor read
    // without end, the run goes on with its own values, and one line says so. A FIFO or a link
    // hold no settings and give way to the first save; a folder stays, and the save fails.
    void aSpecialFileInTheFilesPlaceIsSkipped_data()
    {
        SpecialFiles::addRows();
    }
    void aSpecialFileInTheFilesPlaceIsSkipped()
    {
        QFETCH(SpecialFiles::Kind, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        QVERIFY(SpecialFiles::put(kind, file));
        LogCapture log;
        {
            UserDefaults defaults(file);
            QVERIFY(!defaults.contains(QStringLiteral("k")));
            // The whole message with the path is matched, and this comes before any change is set,
            // so opening alone must report it.
            QCOMPARE(log.count(QStringLiteral("[UserDefaults] skipped %1: not a regular file").arg(file)), 1);
            defaults.setValue(QStringLiteral("k"), true);
            defaults.sync();
        }
        if (kind == SpecialFiles::Kind::folder) {
            QVERIFY(QFileInfo(file).isDir());
            // Counted after the store has closed, so the failed `sync()` and the closing together
            // may log only one line.
            QCOMPARE(log.count(QStringLiteral("[UserDefaults] settings not saved")), 1);
        } else {
            // `isFile()` follows links, so a link to a regular file would pass it. The second test
            // shows that the link itself was replaced.
            QVERIFY(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
            QVERIFY(UserDefaults(file).boolValue(QStringLiteral("k")));
        }
    }

    // A save that fails (a full disk, a folder in the file's place) stays pending: the change is
    // in effect, the application hears of it once with the cause, and it reaches the file once
    // there is room again: at the next try on the timer, or when the store closes at exit.
    void aFailedSaveIsRetried_data()
    {
        // `untilExit` chooses what brings the change to the file once there is room: the store's
        // timer while it lives, or its destructor. `cause` is the system's error text; the full
        // disk is played by a file size limit, hence "File too large" and not the text for a
        // device without space.
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<bool>("untilExit");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk, on the timer") << false << false << QStringLiteral("File too large");
        QTest::newRow("full disk, at exit") << false << true << QStringLiteral("File too large");
        QTest::newRow("folder in the way, on the timer") << true << false << QStringLiteral("Is a directory");
        QTest::newRow("folder in the way, at exit") << true << true << QStringLiteral("Is a directory");
    }
    void aFailedSaveIsRetried()
    {
        QFETCH(bool, folderInTheWay);
        QFETCH(bool, untilExit);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            // Leaves `red` in the file, so that the `blue` of the failing store can be told from
            // an old value.
            UserDefaults defaults(file);
            defaults.setValue(QStringLiteral("displays"), QStringLiteral("red"));
        }
        const auto stored = [&] { return QSettings(file, QSettings::IniFormat).value(QStringLiteral("displays")).toString(); };
        // The notifications object is shared by the process, so the spy is created before the
        // store that fails and outlives it. The last count thus covers the closing as well.
        QSignalSpy told(&AppNotifications::shared(), &AppNotifications::settingsNotSaved);
        LogCapture log;
        {
            UserDefaults defaults(file);
            {
                // Holds the limit for the full disk rows only and stays empty for the folder rows.
                // The end of this scope lifts the limit while the store is still open.
                std::optional<FileSizeLimit::Scoped> full;
                if (folderInTheWay) {
                    QVERIFY(QFile::remove(file));
                    // This makes a folder named like the settings file with another inside it.
                    // Being not empty, it cannot simply be replaced or removed as an empty one
                    // could.
                    QVERIFY(QDir().mkpath(file + QStringLiteral("/in the way")));
                } else {
                    // The line `[General]` with its line break already takes 10 bytes, so no file
                    // that also holds a key fits.
                    full.emplace(10);
                }
                defaults.setValue(QStringLiteral("displays"), QStringLiteral("blue"));
                QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 60000);
                defaults.setValue(QStringLiteral("other"), 1);
                QCoreApplication::processEvents(); // its save starts
                defaults.sync(); // both fail again, and are told no more: only the timer is left
                QCOMPARE(log.count(QStringLiteral("[UserDefaults] settings not saved")), 1);
                QCOMPARE(defaults.stringValue(QStringLiteral("displays")), QStringLiteral("blue"));
                // The obstacle goes before the store closes, as the limit does in the other rows;
                // otherwise closing could not save either.
                if (folderInTheWay)
                    QVERIFY(QDir(file).removeRecursively());
            }
            QCOMPARE(told.size(), 1);
            QFETCH(QString, cause);
            QCOMPARE(told.at(0).at(0).toString(), cause);
            // In the exit rows this wait is skipped and the store closes at once, with the change
            // still pending.
            if (!untilExit)
                QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringLiteral("blue"), 60000);
        }
        QCOMPARE(stored(), QStringLiteral("blue"));
        // This key was first set while saving failed, after the failure had been reported, and
        // must not be lost behind the first change.
        QCOMPARE(UserDefaults(file).intValue(QStringLiteral("other")), 1);
        QCOMPARE(told.size(), 1);
    }

    // The last row holds what a simple joined list would break on: a comma inside an item, an
    // empty item, quotes, a slash and letters outside ASCII.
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
            defaults.setStringList(QStringLiteral("tavro.seenNoticeIds"), strings);
        }
        UserDefaults defaults(file);
        // Needed for the empty list: a missing key also reads as an empty list, so the comparison
        // below could not tell whether it was stored.
        QVERIFY(defaults.contains(QStringLiteral("tavro.seenNoticeIds")));
        QCOMPARE(defaults.stringListValue(QStringLiteral("tavro.seenNoticeIds")), strings);
    }

    // One item that is not a string makes the whole list read as empty, so `["a",1]` does not give
    // `a`. A `QStringList` stored directly through `QSettings` reads as empty too, so lists have
    // to go in through `setStringList`.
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
            // Writes past the store, as the file might hold the key from elsewhere, and flushes at
            // the end of the scope before the store opens.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("tavro.seenNoticeIds"), stored);
        }
        UserDefaults defaults(file);
        QVERIFY(defaults.stringListValue(QStringLiteral("tavro.seenNoticeIds")).isEmpty());
        QVERIFY(defaults.stringListValue(QStringLiteral("absent")).isEmpty());
    }

    void absentValuesReadAsEmpty()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        QVERIFY(!defaults.boolValue(QStringLiteral("pauseOnBattery")));
        QCOMPARE(defaults.intValue(QStringLiteral("x")), 0);
        QVERIFY(defaults.stringValue(QStringLiteral("x")).isEmpty());
        QVERIFY(defaults.value(QStringLiteral("x")).toByteArray().isEmpty());
        defaults.setValue(QStringLiteral("pauseOnBattery"), true);
        // Removing a key set a moment ago must bring back the answer for an absent one in memory,
        // without a save in between.
        defaults.remove(QStringLiteral("pauseOnBattery"));
        QVERIFY(!defaults.boolValue(QStringLiteral("pauseOnBattery")));
    }

    // A caller's default stands only for an absent key: a stored false, 0 or empty text is kept,
    // also after a round trip through the file, where they come back as text.
    void defaultsStandOnlyForAbsentKeys()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.ini"));
        {
            UserDefaults defaults(file);
            QVERIFY(defaults.boolValue(QStringLiteral("flag"), true));
            QCOMPARE(defaults.intValue(QStringLiteral("count"), 3), 3);
            QCOMPARE(defaults.doubleValue(QStringLiteral("seconds"), 2.5), 2.5);
            QCOMPARE(defaults.stringValue(QStringLiteral("name"), QStringLiteral("x")), QStringLiteral("x"));
            // The same key was just asked for with `x` as its default. Getting 7 here shows that a
            // default is only returned, not stored.
            QCOMPARE(defaults.value(QStringLiteral("name"), 7), QVariant(7));
            defaults.setValue(QStringLiteral("flag"), false);
            defaults.setValue(QStringLiteral("count"), 0);
            defaults.setValue(QStringLiteral("seconds"), 0.0);
            defaults.setValue(QStringLiteral("name"), QString());
        }
        UserDefaults reread(file);
        // The opposite default is passed on purpose: `true` would come back if the stored `false`
        // were taken for absent. The same holds for 3 against 0 and 2.5 against 0.0 below.
        QVERIFY(!reread.boolValue(QStringLiteral("flag"), true));
        QCOMPARE(reread.intValue(QStringLiteral("count"), 3), 0);
        QCOMPARE(reread.doubleValue(QStringLiteral("seconds"), 2.5), 0.0);
        // A null and an empty `QString` compare equal in Qt, so this accepts either; only the
        // default `x` would fail.
        QCOMPARE(reread.stringValue(QStringLiteral("name"), QStringLiteral("x")), QString());
    }

    // Each row pairs a folder from `AppPaths` with the variable that names its home. The folders
    // must exist by the time the calls have returned, since the test creates none itself.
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
            // The comparison is case-sensitive and only looks at the start, so deeper folders
            // pass. An unset variable reads as empty text and the path would then have to begin
            // with `/tavro`, so the test needs all three variables set.
            QVERIFY2(row.folder.startsWith(qEnvironmentVariable(row.home) + QStringLiteral("/tavro")),
                     qPrintable(row.folder));
        }
    }
};

// Runs with a `QCoreApplication` and no display. The application object is still needed, since
// background saves and retries depend on its event loop.
QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
