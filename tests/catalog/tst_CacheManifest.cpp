// The cache manifest's JSON form: what reads, what fails whole, what is written back, and the
// eviction query.
#include "catalog/CacheManifest.h"
#include "platform/core/Error.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The parse result is dereferenced unchecked, so the text must have the form parseDate accepts:
// whole seconds and a closing Z.
QDateTime at(const char* text)
{
    return *CacheEntry::parseDate(QString::fromLatin1(text));
}

// The size 1234 and version 2 are fixed because other tests lean on them: one row finds the size
// by its digits in the JSON text, and lenientMembers expects version 2 wherever the version is
// left alone.
CacheEntry entry(const QString& loopId, const char* lastPlayed, std::optional<QString> variant = std::nullopt)
{
    return { loopId, loopId + ".mp4", 1234, at(lastPlayed), at("2026-12-01T08:00:00Z"), 2, variant };
}

// The key is passed apart from the entry, whose own loopId stays as it was, so a row can put an
// otherwise valid entry under a bad key.
QByteArray document(const QString& key, const QJsonObject& entryJson)
{
    return QJsonDocument(QJsonObject { { "entries", QJsonObject { { key, entryJson } } } }).toJson();
}

// Goes through CacheEntry::toJson and sets a variant, so each optional member is present for a row
// to remove or change.
QJsonObject validEntryJson()
{
    return entry(QStringLiteral("dunes"), "2026-12-02T09:30:00Z", QStringLiteral("1440-30")).toJson();
}

// Works on its own copy of the object. Undefined removes the member while QJsonValue::Null stores
// a JSON null, which keeps "missing" and "null" apart as separate cases.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

class tst_CacheManifest : public QObject
{
    Q_OBJECT

private slots:
    void writesCompactlyAndReadsBack()
    {
        CacheManifest manifest;
        manifest.entries.insert("dunes", entry("dunes", "2026-12-02T09:30:00Z", QStringLiteral("2160")));
        // This id has an accented letter and a hyphen: the key check that refuses dots and slashes
        // must still let it through, and the letter must survive the trip through the written
        // bytes.
        manifest.entries.insert("café-2", entry("café-2", "2026-12-02T09:31:00Z"));
        const QByteArray json = manifest.toJson();
        // Indented JSON would contain line breaks, so their absence shows the compact form.
        QVERIFY(!json.contains('\n'));
        QVERIFY(json.contains("\"lastPlayedDate\":\"2026-12-02T09:30:00Z\""));
        QCOMPARE(CacheManifest::fromJson(json), manifest);
        // No variant: no member at all.
        const QJsonObject written = QJsonDocument::fromJson(json).object()["entries"].toObject()["café-2"].toObject();
        QVERIFY(!written.contains("variant"));
    }

    void datesAreCutToTheSecond()
    {
        CacheManifest manifest;
        CacheEntry first = entry("a", "2026-12-02T09:30:00Z");
        CacheEntry second = entry("b", "2026-12-02T09:30:00Z");
        // The milliseconds are added after parsing because parseDate refuses text with fractional
        // seconds.
        first.lastPlayedDate = first.lastPlayedDate.addMSecs(700);
        second.lastPlayedDate = second.lastPlayedDate.addMSecs(100);
        manifest.entries = { { "a", first }, { "b", second } };
        // In memory the fractions still count: b at .100 is earlier than a at .700.
        QCOMPARE(manifest.leastRecentlyPlayed({}), QString("b"));
        const auto reread = CacheManifest::fromJson(manifest.toJson());
        QVERIFY(reread);
        // Cut, not rounded: 09:30:00.700 reads back as 09:30:00, where rounding would give
        // 09:30:01. After the reread both entries carry the same time, so their order is lost.
        QCOMPARE(reread->entries["a"].lastPlayedDate, at("2026-12-02T09:30:00Z"));
        QCOMPARE(reread->entries["a"].lastPlayedDate, reread->entries["b"].lastPlayedDate);
    }

    // Each row changes one member of a valid entry. An unusable version reads as 0 and an unusable
    // variant as none, while the untouched member keeps its value of 2 or 1440-30.
    void lenientMembers_data()
    {
        QTest::addColumn<QJsonObject>("entryJson");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QString>("variant"); // empty: none
        QTest::newRow("no version") << with(validEntryJson(), "version", QJsonValue::Undefined) << 0ll << "1440-30";
        // Text is not converted: "3" gives 0, the same as no version.
        QTest::newRow("version as text") << with(validEntryJson(), "version", "3") << 0ll << "1440-30";
        QTest::newRow("version null") << with(validEntryJson(), "version", QJsonValue::Null) << 0ll << "1440-30";
        QTest::newRow("no variant") << with(validEntryJson(), "variant", QJsonValue::Undefined) << 2ll << "";
        QTest::newRow("variant a number") << with(validEntryJson(), "variant", 1080) << 2ll << "";
        QTest::newRow("unknown member") << with(validEntryJson(), "extra", true) << 2ll << "1440-30";
    }
    void lenientMembers()
    {
        QFETCH(QJsonObject, entryJson);
        QFETCH(qint64, version);
        QFETCH(QString, variant);
        const auto manifest = CacheManifest::fromJson(document("dunes", entryJson));
        QVERIFY(manifest);
        QCOMPARE(manifest->entries["dunes"].version, version);
        QCOMPARE(manifest->entries["dunes"].variant.value_or(QString()), variant);
        // An unknown member is tolerated on reading but not carried along, so saving again drops
        // it.
        QVERIFY(!manifest->toJson().contains("extra"));
    }

    // Each row is meant to be refused by fromJson as a whole. Where "entries" is an object, the
    // test body adds a sound entry before reading.
    void defectsFailTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"entries\":");
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("no entries") << QByteArray("{\"other\":{}}");
        QTest::newRow("entries a list") << QByteArray("{\"entries\":[]}");
        QTest::newRow("entry not an object") << QByteArray("{\"entries\":{\"a\":1}}");
        QTest::newRow("no fileSizeBytes") << document("dunes", with(validEntryJson(), "fileSizeBytes", QJsonValue::Undefined));
        QTest::newRow("fractional size") << document("dunes", with(validEntryJson(), "fileSizeBytes", 1.5));
        // The number is put in as text because it does not fit an integer type: it is ten times
        // 9223372036854775807, the largest signed 64-bit value. The digits 1234 occur only in the
        // size, so nothing else is replaced.
        QTest::newRow("size beyond 64 bits") << QByteArray(document("dunes", validEntryJson()))
                                                    .replace("1234", "92233720368547758070");
        QTest::newRow("no loopId") << document("dunes", with(validEntryJson(), "loopId", QJsonValue::Undefined));
        // The member is present here but holds a number, which is refused rather than turned into
        // the text "7".
        QTest::newRow("no originalFilename") << document("dunes", with(validEntryJson(), "originalFilename", 7));
        QTest::newRow("fractional seconds") << document("dunes", with(validEntryJson(), "lastPlayedDate", "2026-12-02T09:30:00.250Z"));
        // +00:00 names the same instant as Z, yet it is refused: the written form has to match,
        // not just the time it means.
        QTest::newRow("offset instead of Z") << document("dunes", with(validEntryJson(), "downloadDate", "2026-12-02T09:30:00+00:00"));
        // The shape is right but there is no month 13 or day 40, so matching the pattern alone is
        // not enough.
        QTest::newRow("impossible date") << document("dunes", with(validEntryJson(), "downloadDate", "2026-13-40T09:30:00Z"));
        // In this and the next three rows the entry is left as it is and only the key changes.
        QTest::newRow("key climbs out") << document("../x", validEntryJson());
        QTest::newRow("key with a slash") << document("a/b", validEntryJson());
        QTest::newRow("key with a dot") << document("a.b", validEntryJson());
        QTest::newRow("empty key") << document("", validEntryJson());
    }
    void defectsFailTheWholeDocument()
    {
        QFETCH(QByteArray, bytes);
        // One good entry beside the defective one does not save the document.
        QJsonObject json = QJsonDocument::fromJson(bytes).object();
        // Bytes that do not parse, a top-level list, and a missing or non-object "entries" have
        // nowhere to put a second entry, so they go to fromJson unchanged.
        if (json["entries"].isObject()) {
            QJsonObject entries = json["entries"].toObject();
            entries.insert("good", entry("good", "2026-12-02T09:30:00Z").toJson());
            json["entries"] = entries;
            // The defect survives being parsed and written again: a size of 1.5 stays fractional,
            // and the oversized number stays far beyond 64 bits even as a double.
            bytes = QJsonDocument(json).toJson();
        }
        QVERIFY(!CacheManifest::fromJson(bytes));
    }

    void leastRecentlyPlayed_data()
    {
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("earliest") << QStringList() << "nine";
        QTest::newRow("earliest excluded") << QStringList { "nine" } << "ten";
        QTest::newRow("all excluded") << QStringList { "nine", "ten", "eleven" } << "";
    }
    void leastRecentlyPlayed()
    {
        QFETCH(QStringList, excluded);
        QFETCH(QString, expected);
        CacheManifest manifest;
        // Neither this order nor the alphabetical one (eleven, nine, ten) puts "nine" first, so
        // only comparing the dates gives the expected answer.
        manifest.entries = { { "ten", entry("ten", "2026-12-02T10:00:00Z") },
                             { "nine", entry("nine", "2026-12-02T09:00:00Z") },
                             { "eleven", entry("eleven", "2026-12-02T11:00:00Z") } };
        QCOMPARE(manifest.leastRecentlyPlayed(QSet<QString>(excluded.cbegin(), excluded.cend())).value_or(QString()), expected);
        // With no entries at all the query gives none, just as when each entry is excluded.
        QVERIFY(!CacheManifest().leastRecentlyPlayed({}));
    }

    // Run under TZ=America/New_York and TZ=Europe/Berlin (see CMakeLists.txt): stored times are
    // UTC, so the hours those zones skip or repeat read like any other.
    void datesReadAsUtcInEveryZone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Builds the expected time from numbers, so the check does not depend on the parser under
        // test.
        const auto utc = [](int year, int month, int day, int hour, int minute) {
            return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
        };
        // New York clocks jump from 02:00 to 03:00 on this day, so 02:30 does not exist there as
        // local time. Parsed as local and then converted, it would come out shifted.
        QTest::newRow("New York's spring gap") << "2026-03-08T02:30:00Z" << utc(2026, 3, 8, 2, 30);
        QTest::newRow("Berlin's spring gap") << "2026-03-29T02:30:00Z" << utc(2026, 3, 29, 2, 30);
        // On this day 01:30 happens twice in New York, so as local time it would be ambiguous.
        QTest::newRow("New York's autumn overlap") << "2026-11-01T01:30:00Z" << utc(2026, 11, 1, 1, 30);
        QTest::newRow("Berlin's autumn overlap") << "2026-10-25T02:30:00Z" << utc(2026, 10, 25, 2, 30);
    }
    void datesReadAsUtcInEveryZone()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // Without TZ the rows would run in the machine's own zone and could pass without testing a
        // clock change, so an unset variable fails the test.
        QVERIFY(!qEnvironmentVariableIsEmpty("TZ"));
        const auto date = CacheEntry::parseDate(text);
        QVERIFY2(date, qPrintable(text));
        QCOMPARE(*date, expected);
        // QDateTime equality compares instants, so a value held in local time could pass the line
        // above; the zero offset is checked separately.
        QCOMPARE(date->offsetFromUtc(), 0);
        QCOMPARE(CacheEntry::formatDate(*date), text);

        // The whole manifest reads, with a loop played in that hour.
        CacheManifest manifest;
        manifest.entries.insert("dunes", { "dunes", "dunes.mp4", 9, *date, *date, 1, std::nullopt });
        const auto reread = CacheManifest::fromJson(manifest.toJson());
        QVERIFY(reread);
        QCOMPARE(reread->entries.value("dunes").lastPlayedDate, expected);
    }

    void saveReplacesTheFileOrThrows()
    {
        QTemporaryDir dir;
        // The old content is not a manifest, so reading one back below proves that the file was
        // replaced.
        QVERIFY(!TestFiles::write(QDir(dir.path()), "cache-manifest.json", "old").isEmpty());
        CacheManifest manifest;
        manifest.entries.insert("dunes", entry("dunes", "2026-12-02T09:30:00Z"));
        manifest.save(dir.path());
        QFile file(dir.filePath("cache-manifest.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(CacheManifest::fromJson(file.readAll()), manifest);

        // A folder that is a plain file cannot take the manifest.
        const QString notAFolder = TestFiles::write(QDir(dir.path()), "plain", "x");
        QVERIFY_THROWS_EXCEPTION(Error, manifest.save(notAFolder));
    }
};

QTEST_GUILESS_MAIN(tst_CacheManifest)
#include "tst_CacheManifest.moc"
