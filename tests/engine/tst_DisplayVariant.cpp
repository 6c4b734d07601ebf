/*
 * Tests how a video variant is picked for the connected displays. The tallest pixel height selects
 * a tier (1080, 1440 or the top one), and the 30 fps cap decides whether the tier's "-30" key is
 * preferred; no key in the result means the default video. The overload taking a ScreenSource
 * first turns each screen's frame and scale into pixels, so rounding there can move a display into
 * another tier. tierHeight() goes the other way, from a key back to a number by which variants can
 * be compared.
 */
#include "engine/DisplayVariant.h"
#include "platform/display/ScreenSource.h"

#include <QtTest>

namespace {

// Settable screen list; the main display is the first one, or 0 when the list is empty.
class ListedScreens : public ScreenSource
{
public:
    QList<ScreenDescriptor> list;
    QList<ScreenDescriptor> screens() const override { return list; }
    quint32 mainDisplayId() const override { return list.isEmpty() ? 0 : list.first().displayId; }
};

// Makes the offer from keys alone. The URLs are fillers, since the tests compare which key was
// chosen and never the address.
QMap<QString, QString> offering(const QStringList& keys)
{
    QMap<QString, QString> urls;
    for (const QString& key : keys)
        urls.insert(key, QStringLiteral("https://cdn.example/%1.mp4").arg(key));
    return urls;
}

// Screens differ only in height and scale here; width, position and id are the same for each, as
// the choice is made by pixel height.
ScreenDescriptor screen(int frameHeight, qreal scale)
{
    ScreenDescriptor descriptor;
    descriptor.displayId = 1;
    descriptor.frame = QRect(0, 0, 1920, frameHeight);
    descriptor.backingScale = scale;
    return descriptor;
}

} // namespace

class tst_DisplayVariant : public QObject
{
    Q_OBJECT

private slots:
    void choosesFromTallestDisplay_data()
    {
        QTest::addColumn<QList<qint64>>("heights");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<bool>("capTo30");
        QTest::addColumn<QString>("expected"); // empty: no key, the default video

        const QStringList fullRates{"1080", "1440", "2160"};
        const QStringList everything{"1080", "1080-30", "1440", "1440-30", "2160", "2160-30"};

        QTest::newRow("1080 screen gets 1080") << QList<qint64>{1080} << fullRates << false << "1080";
        // One pixel over a tier's height moves up to the next tier, so the video is not smaller
        // than the screen: 1080 stays in its tier, 1081 goes to 1440.
        QTest::newRow("1081 pixels is the 1440 tier") << QList<qint64>{1081} << fullRates << false << "1440";
        QTest::newRow("1440 is still the 1440 tier") << QList<qint64>{1440} << fullRates << false << "1440";
        QTest::newRow("1441 is the top tier: default video") << QList<qint64>{1441} << fullRates << false << "";
        QTest::newRow("top tier with cap and 30 fps key") << QList<qint64>{1800} << QStringList{"2160", "2160-30"} << true << "2160-30";
        // At the top tier the full-rate "2160" key is not returned even though it is offered; the
        // default video is used. Only the cap, together with a "2160-30" key, gives a key there.
        QTest::newRow("top tier without cap") << QList<qint64>{1800} << QStringList{"2160", "2160-30"} << false << "";
        QTest::newRow("top tier, cap, no 30 fps key") << QList<qint64>{2160} << fullRates << true << "";
        QTest::newRow("cap prefers the tier's 30 fps key") << QList<qint64>{1080} << everything << true << "1080-30";
        QTest::newRow("cap without 30 fps key takes full rate") << QList<qint64>{1440} << fullRates << true << "1440";
        // Without the cap a "-30" key is no substitute for the missing full-rate one, so no key is
        // chosen.
        QTest::newRow("no cap ignores 30 fps keys") << QList<qint64>{1080} << QStringList{"1080-30"} << false << "";
        QTest::newRow("no fallback to a neighbouring tier") << QList<qint64>{1440} << QStringList{"1080", "2160"} << false << "";
        QTest::newRow("no fallback with the cap either") << QList<qint64>{1440} << QStringList{"1080-30", "2160-30"} << true << "";
        QTest::newRow("tallest of two displays decides") << QList<qint64>{1080, 1440} << fullRates << false << "1440";
        QTest::newRow("order of displays does not matter") << QList<qint64>{1440, 1080} << fullRates << false << "1440";
        QTest::newRow("no displays") << QList<qint64>{} << everything << true << "";
        QTest::newRow("nothing offered") << QList<qint64>{1080} << QStringList{} << false << "";
        // Heights of zero or below select no tier, rather than counting as the smallest one.
        QTest::newRow("zero height") << QList<qint64>{0} << everything << false << "";
        QTest::newRow("negative height") << QList<qint64>{-1080} << everything << false << "";
    }

    void choosesFromTallestDisplay()
    {
        QFETCH(QList<qint64>, heights);
        QFETCH(QStringList, offered);
        QFETCH(bool, capTo30);
        QFETCH(QString, expected);

        const std::optional<QString> key = DisplayVariant::bestForConnectedDisplays(offering(offered), capTo30, heights);
        QCOMPARE(key.value_or(QString()), expected);
        // value_or() makes a missing key and an empty key look alike, so this separate check
        // insists that "no choice" is nullopt and not an empty string.
        QCOMPARE(key.has_value(), !expected.isEmpty());
    }

    void pixelHeightOfScreen_data()
    {
        QTest::addColumn<int>("frameHeight");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("1080 at scale 1") << 1080 << 1.0 << qint64(1080);
        QTest::newRow("900 points at scale 2") << 900 << 2.0 << qint64(1800);
        // 2161 × 0.5 = 1080.5, which rounds up to 1081.
        QTest::newRow("exact half rounds away from zero") << 2161 << 0.5 << qint64(1081);
        // 721 × 1.25 = 901.25, which rounds down to 901, so heights are not simply rounded up.
        QTest::newRow("fractional scale rounds to nearest") << 721 << 1.25 << qint64(901);
    }

    void pixelHeightOfScreen()
    {
        QFETCH(int, frameHeight);
        QFETCH(qreal, scale);
        QFETCH(qint64, expected);
        QCOMPARE(DisplayVariant::pixelHeight(screen(frameHeight, scale)), expected);
    }

    void readsConnectedScreens()
    {
        ListedScreens screens;
        // The offer has a 30 fps key for the top tier only, so with the cap on, the lower tiers
        // have to fall back to full rate. Screens are added one at a time, each taller than the
        // last, and the answer climbs with the tallest.
        const QMap<QString, QString> urls = offering({"1080", "1440", "2160-30"});
        QCOMPARE(DisplayVariant::bestForConnectedDisplays(urls, true, screens), std::nullopt);

        screens.list = {screen(1080, 1.0)};
        QCOMPARE(DisplayVariant::bestForConnectedDisplays(urls, true, screens), QStringLiteral("1080"));

        // 1080.5 pixels becomes 1081: the 1440 tier.
        screens.list.append(screen(2161, 0.5));
        QCOMPARE(DisplayVariant::bestForConnectedDisplays(urls, true, screens), QStringLiteral("1440"));

        // 900 × 2.0 = 1800 pixels, above 1440, so the top tier applies and the cap selects its
        // "-30" key.
        screens.list.append(screen(900, 2.0));
        QCOMPARE(DisplayVariant::bestForConnectedDisplays(urls, true, screens), QStringLiteral("2160-30"));
    }

    void tierHeightOfKey_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("1080") << std::optional<QString>("1080") << qint64(1080);
        QTest::newRow("1080-30") << std::optional<QString>("1080-30") << qint64(1080);
        QTest::newRow("1440") << std::optional<QString>("1440") << qint64(1440);
        QTest::newRow("1440-30") << std::optional<QString>("1440-30") << qint64(1440);
        QTest::newRow("2160-30") << std::optional<QString>("2160-30") << qint64(2160);
        // No key means the default video, which counts as 2160. Text that is not a number gets the
        // same value.
        QTest::newRow("no key") << std::optional<QString>() << qint64(2160);
        QTest::newRow("empty") << std::optional<QString>("") << qint64(2160);
        QTest::newRow("only dashes") << std::optional<QString>("--") << qint64(2160);
        // Empty pieces between dashes are dropped before the first is read, so "-30" yields 30,
        // while "--" leaves no piece and falls back to 2160.
        QTest::newRow("-30 drops the empty first piece") << std::optional<QString>("-30") << qint64(30);
        QTest::newRow("letters") << std::optional<QString>("hd") << qint64(2160);
        QTest::newRow("digits then letters") << std::optional<QString>("1080p") << qint64(2160);
        QTest::newRow("space inside") << std::optional<QString>(" 1080") << qint64(2160);
        // Twenty digits do not fit in a qint64, so the conversion fails and the fallback applies
        // instead of a wrapped number.
        QTest::newRow("overflow") << std::optional<QString>("99999999999999999999") << qint64(2160);
    }

    void tierHeightOfKey()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(qint64, expected);
        QCOMPARE(DisplayVariant::tierHeight(key), expected);
    }

    // The download cache replaces a cached file whose tier is below the desired one.
    void variantsCompareByTier()
    {
        using DisplayVariant::tierHeight;
        QVERIFY(tierHeight(QStringLiteral("1080")) < tierHeight(QStringLiteral("1440")));
        QVERIFY(tierHeight(QStringLiteral("1440-30")) < tierHeight(QStringLiteral("2160")));
        // Frame rate does not enter the comparison: a 30 fps file ranks equal to the full-rate one
        // of its tier, so neither counts as below the other.
        QCOMPARE(tierHeight(QStringLiteral("2160-30")), tierHeight(std::nullopt));
        QCOMPARE(tierHeight(QStringLiteral("1440-30")), tierHeight(QStringLiteral("1440")));
    }
};

QTEST_GUILESS_MAIN(tst_DisplayVariant)
#include "tst_DisplayVariant.moc"
