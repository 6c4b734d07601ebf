/*
 * Checks how Loop::fromDocument turns a loosely typed QVariantMap into a Loop: which defects
 * refuse the document and which merely fall back to a default. Rows start from the small document
 * of minimal(), alter it with with() or without(), and list the fields they are about. The test
 * body makes the Loop under a fixed id, flattens it with fieldsOf() and compares just the listed
 * fields, so a row says nothing about the others.
 */
#include "catalog/Loop.h"

#include <QtTest>

namespace {

// Holds the three members that the refusal rows remove or spoil one at a time. Everything else in
// a Loop has a default.
QVariantMap minimal()
{
    return {{"title", "Dunes"}, {"thumbnailUrl", "https://img/t.jpg"}, {"filename", "dunes.mp4"}};
}

// Changes a copy; a member already there is overwritten, so a row can replace a required value as
// well as add an optional one.
QVariantMap with(QVariantMap document, const QVariantMap& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        document.insert(it.key(), it.value());
    return document;
}

// Takes the member out entirely, unlike with() and an empty QVariant, which leaves the name in
// place with a null value.
QVariantMap without(QVariantMap document, const QString& member)
{
    document.remove(member);
    return document;
}

// Gives the URLs the same type as the maps written in the rows, so that the two sides compare as
// like with like.
QVariantMap stringMap(const QMap<QString, QString>& map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// Every field under its own name, so that rows can name just the fields they are about.
QVariantMap fieldsOf(const Loop& loop)
{
    // A missing permanent URL becomes an invalid QVariant, which keeps it distinct from an empty
    // string.
    return {{"id", loop.id},
            {"title", loop.title},
            {"thumbnailUrl", loop.thumbnailUrl},
            {"previewUrl", loop.previewUrl},
            {"previewHdUrl", loop.previewHdUrl},
            {"heroStillUrl", loop.heroStillUrl},
            {"tags", loop.tags},
            {"free", loop.free},
            {"sortOrder", loop.sortOrder},
            {"filename", loop.filename},
            {"version", loop.version},
            {"season", loop.season},
            {"permanentVideoUrl", loop.permanentVideoUrl ? QVariant(*loop.permanentVideoUrl) : QVariant()},
            {"videoUrls", stringMap(loop.videoUrls)}};
}

} // namespace

class tst_Loop : public QObject
{
    Q_OBJECT

private slots:
    // "made" tells whether a Loop comes out at all. Where it is false, "expected" stays empty,
    // since there are no fields to compare.
    void fromDocument_data()
    {
        QTest::addColumn<QVariantMap>("document");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QVariantMap>("expected"); // the fields the row is about

        // Must equal the thumbnail in minimal(), because the previews and the hero still fall back
        // to it.
        const QString thumb = QStringLiteral("https://img/t.jpg");

        // The numeric defaults differ: a missing sortOrder is 0, but a missing version is 1.
        QTest::newRow("minimal document takes every default")
            << minimal() << true
            << QVariantMap{{"id", "loop-1"}, {"title", "Dunes"}, {"previewUrl", thumb}, {"previewHdUrl", thumb},
                           {"heroStillUrl", thumb}, {"tags", QStringList()}, {"free", false}, {"sortOrder", qint64(0)},
                           {"filename", "dunes.mp4"}, {"version", qint64(1)}, {"season", QString()},
                           {"permanentVideoUrl", QVariant()}, {"videoUrls", QVariantMap()}};

        // The values differ from the defaults, so a member that was ignored would show up. The
        // tags go in as a QVariantList and are expected back as a QStringList.
        const QVariantMap full = with(minimal(), {{"previewUrl", "https://v/p.mp4"}, {"previewHdUrl", "https://v/hd.mp4"},
                                                  {"heroStillUrl", "https://img/h.jpg"},
                                                  {"tags", QVariantList{"calm", "sand"}}, {"free", true},
                                                  {"sortOrder", qint64(-4)}, {"version", qint64(7)}, {"season", "Winter"},
                                                  {"permanentVideoUrl", "https://v/free.mp4"},
                                                  {"videoUrls", QVariantMap{{"1080", "https://v/1080.mp4"}, {"2160-30", "https://v/2160-30.mp4"}}}});
        QTest::newRow("every member given") << full << true
            << QVariantMap{{"previewUrl", "https://v/p.mp4"}, {"previewHdUrl", "https://v/hd.mp4"},
                           {"heroStillUrl", "https://img/h.jpg"}, {"tags", QStringList{"calm", "sand"}}, {"free", true},
                           {"sortOrder", qint64(-4)}, {"version", qint64(7)}, {"season", "Winter"},
                           {"permanentVideoUrl", "https://v/free.mp4"},
                           {"videoUrls", QVariantMap{{"1080", "https://v/1080.mp4"}, {"2160-30", "https://v/2160-30.mp4"}}}};

        QTest::newRow("no filename") << without(minimal(), "filename") << false << QVariantMap();
        // A QVariant holding 12 could be converted to the text "12"; the refusal shows that the
        // stored type decides, not convertibility.
        QTest::newRow("numeric filename") << with(minimal(), {{"filename", 12}}) << false << QVariantMap();
        QTest::newRow("no title") << without(minimal(), "title") << false << QVariantMap();
        QTest::newRow("thumbnailUrl as a list") << with(minimal(), {{"thumbnailUrl", QVariantList{"a"}}}) << false << QVariantMap();
        // The name is present but its value is null, which refuses the document just as a missing
        // title does.
        QTest::newRow("null title") << with(minimal(), {{"title", QVariant()}}) << false << QVariantMap();

        // The HD preview falls back to the preview first, and reaches the thumbnail only when
        // there is no usable preview either.
        QTest::newRow("preview without HD preview")
            << with(minimal(), {{"previewUrl", "https://v/p.mp4"}}) << true
            << QVariantMap{{"previewUrl", "https://v/p.mp4"}, {"previewHdUrl", "https://v/p.mp4"}};
        QTest::newRow("preview of another type")
            << with(minimal(), {{"previewUrl", 3}}) << true
            << QVariantMap{{"previewUrl", thumb}, {"previewHdUrl", thumb}};
        // The fallback runs one way: an HD preview does not fill in for the missing ordinary one.
        QTest::newRow("HD preview alone")
            << with(minimal(), {{"previewHdUrl", "https://v/hd.mp4"}}) << true
            << QVariantMap{{"previewUrl", thumb}, {"previewHdUrl", "https://v/hd.mp4"}};

        // One bad element drops the whole list, so the result is empty rather than "calm" and
        // "sand".
        QTest::newRow("one number among the tags")
            << with(minimal(), {{"tags", QVariantList{"calm", 4, "sand"}}}) << true << QVariantMap{{"tags", QStringList()}};
        QTest::newRow("tags as a string list")
            << with(minimal(), {{"tags", QStringList{"calm"}}}) << true << QVariantMap{{"tags", QStringList{"calm"}}};
        // QVariant can convert a string to a list of one, but a lone string is not taken as a tag.
        QTest::newRow("tags as one string")
            << with(minimal(), {{"tags", "calm"}}) << true << QVariantMap{{"tags", QStringList()}};
        // The map is all or nothing too: the sound 1080 URL goes along with the bad 1440 one.
        QTest::newRow("one video URL that is not a string")
            << with(minimal(), {{"videoUrls", QVariantMap{{"1080", "https://v/1080.mp4"}, {"1440", 5}}}}) << true
            << QVariantMap{{"videoUrls", QVariantMap()}};
        QTest::newRow("video URLs as a hash")
            << with(minimal(), {{"videoUrls", QVariantHash{{"1440", "https://v/1440.mp4"}}}}) << true
            << QVariantMap{{"videoUrls", QVariantMap{{"1440", "https://v/1440.mp4"}}}};

        QTest::newRow("sortOrder as a string") << with(minimal(), {{"sortOrder", "5"}}) << true << QVariantMap{{"sortOrder", qint64(0)}};
        // Converted, true would become 1; the expected 0 is the default.
        QTest::newRow("sortOrder as a boolean") << with(minimal(), {{"sortOrder", true}}) << true << QVariantMap{{"sortOrder", qint64(0)}};
        QTest::newRow("sortOrder as a 32-bit int") << with(minimal(), {{"sortOrder", 12}}) << true << QVariantMap{{"sortOrder", qint64(12)}};
        QTest::newRow("whole double counts as integer")
            << with(minimal(), {{"sortOrder", 3.0}, {"version", 2.0}}) << true
            << QVariantMap{{"sortOrder", qint64(3)}, {"version", qint64(2)}};
        // Nothing is rounded or truncated: 2.5 gives the default version 1, not 2 or 3.
        QTest::newRow("fractional double does not")
            << with(minimal(), {{"sortOrder", 3.5}, {"version", 2.5}}) << true
            << QVariantMap{{"sortOrder", qint64(0)}, {"version", qint64(1)}};
        // 1e19 is above the signed 64-bit maximum of about 9.22e18, and casting such a double to
        // qint64 is undefined in C++, so the range has to be checked before the conversion.
        QTest::newRow("double beyond 64 bits does not")
            << with(minimal(), {{"version", 1e19}}) << true << QVariantMap{{"version", qint64(1)}};
        // This is 9223372036854775808, one more than qint64 can hold; a plain cast would turn it
        // negative.
        QTest::newRow("unsigned beyond 64-bit signed does not")
            << with(minimal(), {{"version", qulonglong(1) << 63}}) << true << QVariantMap{{"version", qint64(1)}};
        // Only a real boolean makes a loop free, so neither 1 nor "true" does.
        QTest::newRow("free as a number") << with(minimal(), {{"free", 1}}) << true << QVariantMap{{"free", false}};
        QTest::newRow("free as a string") << with(minimal(), {{"free", "true"}}) << true << QVariantMap{{"free", false}};
        QTest::newRow("season of another type") << with(minimal(), {{"season", 2024}}) << true << QVariantMap{{"season", QString()}};
        QTest::newRow("permanent URL of another type")
            << with(minimal(), {{"permanentVideoUrl", QVariantMap()}}) << true << QVariantMap{{"permanentVideoUrl", QVariant()}};

        // The id comes from the caller's argument, so an "id" member in the document does not
        // override it.
        QTest::newRow("unlisted members are ignored")
            << with(minimal(), {{"active", true}, {"id", "other"}, {"extra", QVariantMap{{"x", 1}}}}) << true
            << QVariantMap{{"id", "loop-1"}, {"title", "Dunes"}};
    }

    void fromDocument()
    {
        QFETCH(QVariantMap, document);
        QFETCH(bool, made);
        QFETCH(QVariantMap, expected);

        const std::optional<Loop> loop = Loop::fromDocument(QStringLiteral("loop-1"), document);
        QCOMPARE(loop.has_value(), made);
        // The comparison above has already confirmed that a refusal was expected, and there is no
        // Loop to look into.
        if (!loop)
            return;
        const QVariantMap fields = fieldsOf(*loop);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // A misspelt field name in a row would otherwise yield an invalid QVariant, which
            // equals the "none" expected for permanentVideoUrl and would pass unnoticed.
            QVERIFY2(fields.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(fields.value(it.key()), it.value());
        }
    }
};

QTEST_GUILESS_MAIN(tst_Loop)
#include "tst_Loop.moc"
