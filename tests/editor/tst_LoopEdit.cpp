/*
 * Pins down the value rules behind a saved version: which speed is really used, what kind of edit
 * it is, how its name is trimmed, what its JSON accepts, and the arithmetic that renders rely on
 * for timestamps and bit rate. Most tests are pairs of a data table and a function that feeds one
 * row to a static method, so a rule is changed by changing its rows. The JSON tests start from one
 * valid sample and alter a single thing, which makes a failure point at that key.
 */
#include "catalog/Loop.h"
#include "editor/ColorGrader.h"
#include "editor/EditState.h"
#include "editor/LoopEdit.h"
#include "editor/RenderTimeScale.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

// QTest columns and QFETCH need a registered metatype, and kind_data() has a column of this type.
// The declaration has to come before that use.
Q_DECLARE_METATYPE(std::optional<double>)

class tst_LoopEdit : public QObject
{
    Q_OBJECT

    static LoopEdit sample()
    {
        // All fields are set, including both optional ones, so a field lost in the round trip
        // shows. The time ends in 250 ms, because a quarter of a second is exact in a double and
        // can be compared without tolerance.
        return LoopEdit{QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), QStringLiteral("aurora-drift"),
                        LoopEditKind::speedColor, 0.8, QStringLiteral("ash"), 0.4, QStringLiteral("Calm"),
                        QDateTime::fromMSecsSinceEpoch(1765000000250, Qt::UTC)};
    }

private slots:
    void thirtyFpsLoopsComeFromTheCatalogList()
    {
        // The effectiveSpeed rows use this id as their 30 fps loop, so they depend on it being in
        // the set.
        QCOMPARE(Loop::knownThirtyFpsIds(), QSet<QString>{QStringLiteral("amber-fields")});
    }

    void effectiveSpeed_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<QString>("loop");
        QTest::addColumn<double>("expected");
        const QString ordinary = QStringLiteral("aurora-drift");
        const QString thirty = QStringLiteral("amber-fields");
        // Speeds up to 0.025 away from 1 become exactly 1, with both edges included. 0.96 is 0.04
        // away and stays.
        QTest::newRow("1.02 snaps to 1") << 1.02 << ordinary << 1.0;
        QTest::newRow("0.975 snaps to 1") << 0.975 << ordinary << 1.0;
        QTest::newRow("1.025 snaps to 1") << 1.025 << ordinary << 1.0;
        QTest::newRow("0.96 stays") << 0.96 << ordinary << 0.96;
        // A 30 fps loop is never slowed down: anything below 1 becomes 1, while faster speeds such
        // as 1.25 pass unchanged.
        QTest::newRow("0.96 on a 30 fps loop") << 0.96 << thirty << 1.0;
        QTest::newRow("0.8") << 0.8 << ordinary << 0.8;
        QTest::newRow("0.8 on a 30 fps loop") << 0.8 << thirty << 1.0;
        QTest::newRow("1.25 on a 30 fps loop") << 1.25 << thirty << 1.25;
        // Everything else is clamped to 0.5..1.5, and the limits themselves are kept.
        QTest::newRow("0.3 raised") << 0.3 << ordinary << 0.5;
        QTest::newRow("0.45 raised") << 0.45 << ordinary << 0.5;
        QTest::newRow("0.5 kept") << 0.5 << ordinary << 0.5;
        QTest::newRow("1.5 kept") << 1.5 << ordinary << 1.5;
        QTest::newRow("1.6 lowered") << 1.6 << ordinary << 1.5;
        QTest::newRow("2.0 lowered") << 2.0 << ordinary << 1.5;
    }

    void effectiveSpeed()
    {
        QFETCH(double, requested);
        QFETCH(QString, loop);
        QFETCH(double, expected);
        QCOMPARE(LoopEdit::effectiveSpeed(requested, loop), expected);
    }

    void kind_data()
    {
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        QTest::addColumn<std::optional<double>>("speed");
        QTest::addColumn<int>("expected");
        // The look "original" counts as no colour change whatever its strength, and so does any
        // look at a strength of 0 or less. What remains is a speed edit, even when the speed is 1,
        // as in the next row.
        QTest::newRow("original at full strength, slower") << "original" << 1.0 << std::optional(0.8) << int(LoopEditKind::speed);
        QTest::newRow("look at strength 0") << "ash" << 0.0 << std::optional(1.0) << int(LoopEditKind::speed);
        QTest::newRow("look at negative strength") << "ash" << -0.5 << std::optional(1.25) << int(LoopEditKind::speed);
        QTest::newRow("look at speed 1") << "ash" << 0.4 << std::optional(1.0) << int(LoopEditKind::color);
        // A missing speed is treated like 1, so only the colour counts.
        QTest::newRow("look without speed") << "ash" << 0.4 << std::optional<double>() << int(LoopEditKind::color);
        QTest::newRow("look, faster") << "ash" << 0.4 << std::optional(1.25) << int(LoopEditKind::speedColor);
        // The kind is decided from the exact speed without the snapping of effectiveSpeed: 1.02
        // differs from 1 and makes this a combined edit, though effectiveSpeed would turn it into
        // 1.
        QTest::newRow("loaded 1.02 with a look") << "vivid" << 1.0 << std::optional(1.02) << int(LoopEditKind::speedColor);
    }

    void kind()
    {
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        QFETCH(std::optional<double>, speed);
        QFETCH(int, expected);
        QCOMPARE(int(LoopEditKind(lookId, strength, speed).value()), expected);
    }

    void versionName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const QString fallback = QStringLiteral("Aurora Drift · Ash");
        // A name of whitespace alone counts as empty once trimmed and gives way to the fallback.
        QTest::newRow("blank") << " \n\t \r\n " << fallback;
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("trimmed") << "  Slow dawn \n" << "Slow dawn";
        QTest::newRow("250 characters") << QString(250, QLatin1Char('a')) << QString(200, QLatin1Char('a'));
        QTest::newRow("200 characters") << QString(200, QLatin1Char('b')) << QString(200, QLatin1Char('b'));
        // A family emoji is one user-perceived character of seven code units pairs and joiners.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QString families;
        for (int i = 0; i < 201; ++i)
            families += family;
        // The limit is 200 user-perceived characters: 201 families are cut to 200 whole ones,
        // which is far more than 200 code units. A cut by code units would split an emoji.
        QTest::newRow("graphemes, not code units") << families << families.left(200 * family.size());
        const QString accented = QStringLiteral("e\u0301");
        // 199 letters and two accented ones make 201 characters, so the last is dropped. The
        // result has 201 code units, because "e" and its accent are separate; cutting at 200 units
        // would leave a bare "e".
        QTest::newRow("combining marks stay with their letter")
            << QString(199, QLatin1Char('x')) + accented + accented << QString(199, QLatin1Char('x')) + accented;
    }

    void versionName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(LoopEdit::versionName(typed, QStringLiteral("Aurora Drift · Ash")), expected);
    }

    void jsonRoundTrip()
    {
        const LoopEdit edit = sample();
        const QJsonObject json = edit.toJson();
        // The time is stored as seconds with a fraction: 1765000000250 ms becomes 1765000000.25.
        QCOMPARE(json.value("createdAt").toDouble(), 1765000000.25);
        QCOMPARE(json.value("kind").toString(), QStringLiteral("speedColor"));
        // One key for each of the eight fields. A new field changes this count.
        QCOMPARE(json.keys().size(), 8);
        QCOMPARE(LoopEdit::fromJson(json), edit);
    }

    void jsonWithoutOptionalKeys()
    {
        LoopEdit edit = sample();
        // An empty optional leaves its key out instead of writing null, and a missing key decodes
        // to an empty optional again.
        edit.speed.reset();
        edit.lookId.reset();
        const QJsonObject json = edit.toJson();
        QVERIFY(!json.contains("speed"));
        QVERIFY(!json.contains("lookId"));
        const auto decoded = LoopEdit::fromJson(json);
        QVERIFY(decoded);
        QVERIFY(!decoded->speed);
        QVERIFY(!decoded->lookId);
    }

    void jsonRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("unknown kind") << "kind" << QJsonValue("hue");
        // Undefined marks a key that jsonRefused() removes; other values replace the one in the
        // valid sample.
        QTest::newRow("missing id") << "id" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("missing createdAt") << "createdAt" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("missing name") << "name" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("strength as text") << "strength" << QJsonValue("0.4");
        // A speed may be missing but not of the wrong type: text refuses the whole edit and is not
        // read as "no speed".
        QTest::newRow("speed as text") << "speed" << QJsonValue("1.2");
        QTest::newRow("createdAt as text") << "createdAt" << QJsonValue("2025-12-06T05:46:40Z");
    }

    void jsonRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = sample().toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!LoopEdit::fromJson(json));
    }

    void unknownKeysIgnored()
    {
        QJsonObject json = sample().toJson();
        json.insert("hue", 30);
        QCOMPARE(LoopEdit::fromJson(json), sample());
    }

    void equalityCoversEveryField()
    {
        LoopEdit later = sample();
        later.createdAt = later.createdAt.addSecs(1);
        QVERIFY(!(later == sample()));
        LoopEdit unnamed = sample();
        unnamed.name.clear();
        QVERIFY(!(unnamed == sample()));
    }

    void editStateEquality()
    {
        // Equality looks at the progress and the error text as well as the state, so each new
        // progress value counts as a change.
        QCOMPARE(EditState::makeRendering(0.5), EditState::makeRendering(0.5));
        QVERIFY(!(EditState::makeRendering(0.5) == EditState::makeRendering(0.6)));
        QVERIFY(!(EditState::makeFailed("a") == EditState::makeFailed("b")));
        QVERIFY(!(EditState::makePending() == EditState::makeReady()));
        QVERIFY(EditState::makePending().isInFlight());
        // Full progress is still in flight; only leaving the rendering state ends that.
        QVERIFY(EditState::makeRendering(1).isInFlight());
        QVERIFY(!EditState::makeNeedsSource().isInFlight());
    }

    void timeScaleDen_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("expected"); // -1: refused
        // The result is the speed times 1000, rounded and at least 1: 0.0014 gives 1.4 and so 1,
        // 0.0015 gives 1.5 and so 2, and both 0 and -1 are raised to 1.
        QTest::newRow("1") << 1.0 << 1000;
        QTest::newRow("0.5") << 0.5 << 500;
        QTest::newRow("1.5") << 1.5 << 1500;
        QTest::newRow("2") << 2.0 << 2000;
        QTest::newRow("0.0014 is below 2") << 0.0014 << 1;
        QTest::newRow("0.0015 rounds away from zero") << 0.0015 << 2;
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("-1") << -1.0 << 1;
        QTest::newRow("NaN") << double(NAN) << -1;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << -1;
        QTest::newRow("1e12 overflows") << 1e12 << -1;
        // Times 1000 this no longer fits an int. It is refused and not raised to 1 like -1, so the
        // range is checked before the lower limit applies.
        QTest::newRow("-1e12 overflows") << -1e12 << -1;
    }

    void timeScaleDen()
    {
        QFETCH(double, speed);
        QFETCH(int, expected);
        const auto den = RenderTimeScale::den(speed);
        QCOMPARE(den ? int(*den) : -1, expected);
    }

    void timeScaleIsExact_data()
    {
        QTest::addColumn<int>("sourceDen");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("timeBaseDen");
        QTest::addColumn<int>("multiplier");
        // The new time base is the source's divided by den/1000. For 1.5 that is 15360 * 1500 /
        // 1000 = 23040 ticks per second, a whole number, so timestamps keep their values and the
        // multiplier is 1.
        QTest::newRow("mp4, speed 1") << 15360 << 1000 << 15360 << 1;
        QTest::newRow("mp4, half speed") << 15360 << 500 << 7680 << 1;
        QTest::newRow("mp4, 1.5") << 15360 << 1500 << 23040 << 1;
        QTest::newRow("mpeg-ts, 1.5") << 90000 << 1500 << 135000 << 1;
        // Here 15360 / 1000 = 15.36 is not whole. The fraction 1000/15360 reduces to 25/384, so
        // the time base becomes 1/384 and timestamps are multiplied by 25, with no rounding.
        QTest::newRow("mp4, thousandfold slower") << 15360 << 1 << 384 << 25;
    }

    void timeScaleIsExact()
    {
        QFETCH(int, sourceDen);
        QFETCH(int, den);
        QFETCH(int, timeBaseDen);
        QFETCH(int, multiplier);
        const auto scaled = RenderTimeScale::scale(AVRational{1, sourceDen}, den);
        QCOMPARE(scaled.timeBase.num, 1);
        QCOMPARE(scaled.timeBase.den, timeBaseDen);
        QCOMPARE(int(scaled.multiplier), multiplier);
    }

    void bitRate_data()
    {
        QTest::addColumn<float>("sourceRate");
        QTest::addColumn<qint64>("expected");
        // The larger of two figures wins: 4.8 bits for each pixel, here 1920 * 1080 * 4.8 =
        // 9953280, or 1.25 times the source rate. 6 Mbit/s gives only 7.5 million, 10 Mbit/s gives
        // 12.5 million. An unknown rate of 0 leaves the picture size to decide.
        QTest::newRow("picture size wins") << 6'000'000.0f << qint64(9'953'280);
        QTest::newRow("source rate wins") << 10'000'000.0f << qint64(12'500'000);
        QTest::newRow("unknown rate") << 0.0f << qint64(9'953'280);
    }

    void bitRate()
    {
        QFETCH(float, sourceRate);
        QFETCH(qint64, expected);
        QCOMPARE(ColorGrader::bitRate(QSize(1920, 1080), sourceRate), expected);
    }
};

QTEST_GUILESS_MAIN(tst_LoopEdit)
#include "tst_LoopEdit.moc"
