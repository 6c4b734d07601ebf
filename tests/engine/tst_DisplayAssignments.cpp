/*
 * Tests how wallpaper choices per display are kept as one JSON document in UserDefaults. Each test
 * gets its own defaults file from init(), changes it through a DisplayAssignments made by load(),
 * and then looks at the object, at the raw stored bytes, or at a second object built over the same
 * store. Display ids are turned into UUIDs by a resolver function, and the document is keyed by
 * those UUIDs. A large part covers damaged documents: what can still be read, and when the old
 * bytes are put under a second key before being replaced.
 */
#include "engine/DisplayAssignments.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/ScreenSource.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Assignment = DisplayAssignments::Assignment;

// Needed for the expectedDefault column, whose values pass through QVariant between the data
// function and the test.
Q_DECLARE_METATYPE(std::optional<Assignment>)

namespace {

const QString storageKey = QString::fromLatin1(DisplayAssignments::storageKey);
const QString unreadableKey = QString::fromLatin1(DisplayAssignments::unreadableCopyKey);

// Displays 1, 2 and 3 have UUIDs; any other id has none.
QString uuidOf(quint32 displayId)
{
    // The empty string from the default branch stands for a display that cannot be identified;
    // tests use id 42 for it.
    switch (displayId) {
    case 1: return QStringLiteral("UUID-ONE");
    case 2: return QStringLiteral("UUID-TWO");
    case 3: return QStringLiteral("UUID-THREE");
    default: return {};
    }
}

// Parses what is stored now, bypassing DisplayAssignments, so a test sees the written form. A
// missing or unparsable value gives an empty object, so a comparison with a non-empty object still
// fails.
QJsonObject storedDocument(const UserDefaults& defaults)
{
    return QJsonDocument::fromJson(defaults.value(storageKey).toByteArray()).object();
}

// Expected form of one stored assignment. Also used with kinds the Assignment type does not offer,
// such as "playlist".
QJsonObject entry(const QString& kind, const QString& value)
{
    return QJsonObject{{"kind", kind}, {"value", value}};
}

// Screen source with a settable list, for the one test that resolves ids through screens instead
// of through uuidOf().
class ListedScreens : public ScreenSource
{
public:
    QList<ScreenDescriptor> list;
    QList<ScreenDescriptor> screens() const override { return list; }
    quint32 mainDisplayId() const override { return 0; }
};

} // namespace

class tst_DisplayAssignments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced before each test by init(). Objects from load() are built on this store, so they
    // must not be used after it is replaced.
    std::unique_ptr<UserDefaults> m_defaults;
    // Counts up for each test and each data row, so that no run finds a document left by an
    // earlier one in the shared directory.
    int m_fileNumber = 0;

    // Builds a new object over the current store each time, so a second call shows what was really
    // saved rather than what the first object remembers.
    DisplayAssignments load() { return DisplayAssignments(*m_defaults, &uuidOf); }

    // A second store over the same file, as after a restart.
    std::unique_ptr<UserDefaults> reopenedDefaults()
    {
        // Pending changes must reach the file first, because the second store is opened from the
        // path and not from this object.
        m_defaults->sync();
        return std::make_unique<UserDefaults>(m_defaults->property("path").toString());
    }

private slots:
    void init()
    {
        const QString path = m_dir.filePath(QStringLiteral("defaults-%1.ini").arg(++m_fileNumber));
        m_defaults = std::make_unique<UserDefaults>(path);
        // A dynamic property remembers the path for reopenedDefaults(), which gets nothing but the
        // store itself to work from.
        m_defaults->setProperty("path", path);
    }

    void survivesRestartInStoredFormat()
    {
        {
            // The inner scope ends this object before the stored bytes are examined, as a shutdown
            // would.
            DisplayAssignments assignments = load();
            assignments.setForAll(Assignment::loop(QStringLiteral("loop-a")), {1, 2});
            assignments.set(Assignment::custom(QStringLiteral("/home/u/Videos/été.mp4")), 3);
        }

        const QByteArray bytes = m_defaults->value(storageKey).toByteArray();
        // The format is compact JSON. Looking for spaces works only because none of the values
        // stored here contains one.
        QVERIFY2(!bytes.contains('\n') && !bytes.contains(' '), bytes.constData());
        const QJsonObject expected{
            {"perDisplay", QJsonObject{{"UUID-ONE", entry("loop", "loop-a")},
                                       {"UUID-TWO", entry("loop", "loop-a")},
                                       {"UUID-THREE", entry("custom", QStringLiteral("/home/u/Videos/été.mp4"))}}},
            {"inheritedDefault", entry("loop", "loop-a")}};
        // Compared as parsed objects, so the order in which members were written does not matter.
        QCOMPARE(QJsonDocument::fromJson(bytes).object(), expected);

        const auto reopened = reopenedDefaults();
        DisplayAssignments restored(*reopened, &uuidOf);
        QCOMPARE(restored.assignment(QStringLiteral("UUID-ONE")), Assignment::loop(QStringLiteral("loop-a")));
        QCOMPARE(restored.assignment(QStringLiteral("UUID-THREE")), Assignment::custom(QStringLiteral("/home/u/Videos/été.mp4")));
        QCOMPARE(restored.inheritedDefault(), Assignment::loop(QStringLiteral("loop-a")));
        QCOMPARE(restored.allAssignments().size(), 3);
        // Forces a save from the restored object. A document wrongly judged damaged on loading
        // would be copied to the second key at this point, which the next line rules out.
        restored.clear(3);
        QVERIFY(!reopened->contains(unreadableKey));
    }

    void displayWithoutEntryInheritsLastChoiceForAll()
    {
        // Display 1 overrides the common choice with B and display 2 loses its entry. Neither step
        // may touch the inherited default, which stays A from setForAll(). assignment() reports
        // only a display's own entry, so falling back to the default is left to whoever calls it.
        DisplayAssignments assignments = load();
        assignments.setForAll(Assignment::loop(QStringLiteral("A")), {1, 2});
        assignments.set(Assignment::loop(QStringLiteral("B")), 1);
        assignments.clear(2);

        QCOMPARE(assignments.assignment(QStringLiteral("UUID-ONE")), Assignment::loop(QStringLiteral("B")));
        QCOMPARE(assignments.assignment(QStringLiteral("UUID-TWO")), std::nullopt);
        QCOMPARE(assignments.inheritedDefault(), Assignment::loop(QStringLiteral("A")));
        // A display never seen before has nothing of its own either.
        QCOMPARE(assignments.assignment(QStringLiteral("UUID-NEW")), std::nullopt);
    }

    void setForAllLeavesUnlistedDisplays()
    {
        DisplayAssignments assignments = load();
        assignments.set(Assignment::custom(QStringLiteral("/v/old.mp4")), 3);
        // Id 42 has no UUID and is skipped without spoiling the rest of the list. Display 3 is not
        // listed and keeps its older entry.
        assignments.setForAll(Assignment::loop(QStringLiteral("A")), {1, 2, 42});

        QCOMPARE(assignments.assignment(QStringLiteral("UUID-THREE")), Assignment::custom(QStringLiteral("/v/old.mp4")));
        // The keys come in sorted order, hence THREE before TWO.
        QCOMPARE(assignments.allAssignments().keys(), (QList<QString>{"UUID-ONE", "UUID-THREE", "UUID-TWO"}));
    }

    void setForAllWithNoDisplaysSetsOnlyTheDefault()
    {
        DisplayAssignments assignments = load();
        assignments.set(Assignment::loop(QStringLiteral("A")), 1);
        // An empty list is a valid call: it replaces the default for displays without an entry,
        // while display 1 keeps its own.
        assignments.setForAll(Assignment::custom(QStringLiteral("/v/b.mp4")), {});

        QCOMPARE(assignments.inheritedDefault(), Assignment::custom(QStringLiteral("/v/b.mp4")));
        QCOMPARE(assignments.allAssignments().size(), 1);
        QCOMPARE(assignments.assignment(QStringLiteral("UUID-ONE")), Assignment::loop(QStringLiteral("A")));
        QCOMPARE(storedDocument(*m_defaults).value("inheritedDefault").toObject(), entry("custom", "/v/b.mp4"));
    }

    void displayWithoutUuidChangesNothing()
    {
        DisplayAssignments assignments = load();
        assignments.set(Assignment::loop(QStringLiteral("A")), 42);
        assignments.clear(42);
        // Not even an empty document may be written for a display that cannot be identified.
        QVERIFY(!m_defaults->contains(storageKey));

        assignments.set(Assignment::loop(QStringLiteral("A")), 1);
        // The same two calls are repeated with a document present; comparing bytes shows that it
        // was not altered at all.
        const QByteArray before = m_defaults->value(storageKey).toByteArray();
        assignments.set(Assignment::loop(QStringLiteral("B")), 42);
        assignments.clear(42);
        QCOMPARE(m_defaults->value(storageKey).toByteArray(), before);
    }

    // Clearing an identifiable display writes the document even if there was nothing to remove,
    // unlike the call for a display without UUID. With no default set, the inheritedDefault member
    // is left out rather than written as null.
    void clearWithoutEntryStillSaves()
    {
        DisplayAssignments assignments = load();
        assignments.clear(1);
        QCOMPARE(storedDocument(*m_defaults), (QJsonObject{{"perDisplay", QJsonObject()}}));
    }

    void recordOfPlayback_data()
    {
        QTest::addColumn<QUrl>("fileUrl");
        QTest::addColumn<std::optional<QString>>("loopId");
        QTest::addColumn<Assignment>("expected");

        // The file name really contains the characters "%20" and "#". As a URL they are
        // percent-encoded, and the record must hold the plain path: decoding twice would turn
        // "%20" into a space, and treating "#" as a fragment would cut the name short.
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/My Videos/a%20b #1.mp4"));
        // With a loop id present the file URL plays no part in the record.
        QTest::newRow("catalog loop") << file << std::optional<QString>("loop-7") << Assignment::loop(QStringLiteral("loop-7"));
        QTest::newRow("user video keeps its decoded path")
            << file << std::optional<QString>() << Assignment::custom(QStringLiteral("/home/u/My Videos/a%20b #1.mp4"));
    }

    void recordOfPlayback()
    {
        QFETCH(QUrl, fileUrl);
        QFETCH(std::optional<QString>, loopId);
        QFETCH(Assignment, expected);
        QCOMPARE(Assignment::forPlayback(fileUrl, loopId), expected);
    }

    void resolvesThroughConnectedScreens()
    {
        ListedScreens screens;
        ScreenDescriptor known;
        known.displayId = 7;
        known.uuid = QStringLiteral("0A1B2C3D-0000-5000-8000-000000000001");
        screens.list = {known};

        DisplayAssignments assignments(*m_defaults, DisplayAssignments::resolverFor(screens));
        // The screen list knows display 7 but not 8, so only one entry is made, under the UUID
        // taken from the descriptor.
        assignments.setForAll(Assignment::loop(QStringLiteral("A")), {7, 8});
        QCOMPARE(assignments.allAssignments().keys(), QList<QString>{known.uuid});
    }

    // What a stored document gives when read, and what is kept of it once it is replaced.
    void loadsWhatIsReadable_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("expectedEntries"); // "UUID=kind:value"
        QTest::addColumn<std::optional<Assignment>>("expectedDefault");
        QTest::addColumn<bool>("keptAside");

        // Body shared by several rows, without the outer braces so that each row can add its own
        // default or cut the text short.
        const QByteArray two = R"("perDisplay":{"U1":{"kind":"loop","value":"a"},"U2":{"kind":"custom","value":"/v/b.mp4"}})";
        const std::optional<Assignment> loopA = Assignment::loop(QStringLiteral("a"));
        const std::optional<Assignment> none;

        QTest::newRow("whole document")
            << "{" + two + R"(,"inheritedDefault":{"kind":"loop","value":"a"}})"
            << QStringList{"U1=loop:a", "U2=custom:/v/b.mp4"} << loopA << false;
        QTest::newRow("null default reads as absent")
            << "{" + two + R"(,"inheritedDefault":null})" << QStringList{"U1=loop:a", "U2=custom:/v/b.mp4"} << none << false;
        QTest::newRow("extra members are ignored")
            << QByteArray(R"({"v":2,"perDisplay":{"U1":{"kind":"loop","value":"a","at":3}}})")
            << QStringList{"U1=loop:a"} << none << false;
        // A well-formed entry of an unknown kind is not damage: it is hidden from callers, but no
        // copy is set aside.
        QTest::newRow("unknown kind names no assignment")
            << QByteArray(R"({"perDisplay":{"U1":{"kind":"playlist","value":"p"},"U2":{"kind":"loop","value":"a"}}})")
            << QStringList{"U2=loop:a"} << none << false;
        // Here the entry itself is malformed. Its neighbour and the default still load, but the
        // document counts as partly unreadable, so its bytes are kept once it is replaced.
        QTest::newRow("entry without value is dropped alone")
            << QByteArray(R"({"perDisplay":{"U1":{"kind":"loop"},"U2":{"kind":"loop","value":"a"}},"inheritedDefault":{"kind":"loop","value":"a"}})")
            << QStringList{"U2=loop:a"} << loopA << true;
        QTest::newRow("entry with numeric kind is dropped alone")
            << QByteArray(R"({"perDisplay":{"U1":{"kind":7,"value":"x"},"U2":{"kind":"custom","value":"/v/b.mp4"}}})")
            << QStringList{"U2=custom:/v/b.mp4"} << none << true;
        QTest::newRow("entry that is not an object is dropped alone")
            << QByteArray(R"({"perDisplay":{"U1":"loop:a","U2":{"kind":"loop","value":"a"}}})")
            << QStringList{"U2=loop:a"} << none << true;
        QTest::newRow("unreadable default, entries survive")
            << "{" + two + R"(,"inheritedDefault":"a"})" << QStringList{"U1=loop:a", "U2=custom:/v/b.mp4"} << none << true;
        // Without a usable perDisplay object the whole document is given up, including a default
        // that would be readable by itself.
        QTest::newRow("no perDisplay loads as empty")
            << QByteArray(R"({"inheritedDefault":{"kind":"loop","value":"a"}})") << QStringList{} << none << true;
        QTest::newRow("perDisplay not an object")
            << QByteArray(R"({"perDisplay":[],"inheritedDefault":{"kind":"loop","value":"a"}})") << QStringList{} << none << true;
        // Forty characters end inside the name of the first "value" member, so the parser finds an
        // unfinished string.
        QTest::newRow("truncated JSON") << "{" + two.left(40) << QStringList{} << none << true;
        // The explicit length is needed because the data begins with a zero byte, where a plain C
        // string would end. The 11 bytes include the literal's closing zero.
        QTest::newRow("not JSON at all") << QByteArray("\x00\xff\xfe binary", 11) << QStringList{} << none << true;
        QTest::newRow("JSON array") << QByteArray(R"([{"kind":"loop","value":"a"}])") << QStringList{} << none << true;
    }

    void loadsWhatIsReadable()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, expectedEntries);
        QFETCH(std::optional<Assignment>, expectedDefault);
        QFETCH(bool, keptAside);

        m_defaults->setValue(storageKey, stored);
        DisplayAssignments assignments = load();

        // Flattens the map into "UUID=kind:value" strings, in key order, so that one list
        // comparison covers keys, kinds and values.
        QStringList entries;
        const auto all = assignments.allAssignments();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            entries << QStringLiteral("%1=%2:%3").arg(it.key(), it->isLoop() ? "loop" : "custom", it->value);
        QCOMPARE(entries, expectedEntries);
        QCOMPARE(assignments.inheritedDefault(), expectedDefault);

        // Reading alone never rewrites anything.
        QCOMPARE(m_defaults->value(storageKey).toByteArray(), stored);
        QVERIFY(!m_defaults->contains(unreadableKey));

        // The first change triggers the first save. Display 3 resolves to UUID-THREE, which no
        // stored row uses, so exactly one entry is added to those that were read.
        assignments.set(Assignment::loop(QStringLiteral("new")), 3);
        QCOMPARE(m_defaults->contains(unreadableKey), keptAside);
        if (keptAside)
            QCOMPARE(m_defaults->value(unreadableKey).toByteArray(), stored);

        // What was readable is written back, beside the new entry.
        const DisplayAssignments reloaded = load();
        QCOMPARE(reloaded.allAssignments().size(), expectedEntries.size() + 1);
        QCOMPARE(reloaded.inheritedDefault(), expectedDefault);

        // The copy is made once, before the first replacement only.
        const QByteArray firstSave = m_defaults->value(storageKey).toByteArray();
        // A second save. If the copy were taken again here, it would hold the document from the
        // first save and the original bytes would be lost.
        assignments.clear(3);
        QCOMPARE(m_defaults->contains(unreadableKey), keptAside);
        if (keptAside)
            QCOMPARE(m_defaults->value(unreadableKey).toByteArray(), stored);
        // Confirms that clear() did write; otherwise the checks on the copy above would prove
        // nothing.
        QVERIFY(m_defaults->value(storageKey).toByteArray() != firstSave);
    }

    void unknownKindsRoundTripUnchanged()
    {
        // Both an entry and the default have a kind this code cannot interpret. Reading shows them
        // as absent, yet saving has to write them back, or settings of that kind would vanish on
        // the first unrelated change.
        m_defaults->setValue(storageKey, QByteArray(R"({"perDisplay":{"UUID-TWO":{"kind":"playlist","value":"p1"}},)"
                                                    R"("inheritedDefault":{"kind":"playlist","value":"p2"}})"));
        DisplayAssignments assignments = load();
        QCOMPARE(assignments.assignment(QStringLiteral("UUID-TWO")), std::nullopt);
        QCOMPARE(assignments.inheritedDefault(), std::nullopt);

        assignments.set(Assignment::loop(QStringLiteral("A")), 1);
        // Nothing is stored for display 3, but the call still saves, so the unknown values have to
        // survive two writes.
        assignments.clear(3);

        const QJsonObject document = storedDocument(*m_defaults);
        QCOMPARE(document.value("perDisplay").toObject().value("UUID-TWO").toObject(), entry("playlist", "p1"));
        QCOMPARE(document.value("inheritedDefault").toObject(), entry("playlist", "p2"));
        QVERIFY(!m_defaults->contains(unreadableKey));
    }

    void valueThatIsNotDataLoadsEmptyAndIsKeptAside()
    {
        // Stored as a string, not as a byte array, so the value has the wrong type as well as
        // unusable content. The copy is expected to hold the same text as bytes.
        m_defaults->setValue(storageKey, QStringLiteral("not a document"));
        DisplayAssignments assignments = load();
        QVERIFY(assignments.allAssignments().isEmpty());
        assignments.setForAll(Assignment::loop(QStringLiteral("A")), {1});
        QCOMPARE(m_defaults->value(unreadableKey).toByteArray(), QByteArray("not a document"));
    }
};

// A core application without GUI is enough, as no window or real screen is involved.
QTEST_GUILESS_MAIN(tst_DisplayAssignments)
#include "tst_DisplayAssignments.moc"
