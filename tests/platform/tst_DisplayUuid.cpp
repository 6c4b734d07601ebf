/*
 * Pins down how display identifiers are derived, either from a parsed EDID together with a
 * connector name or from a name alone. The monitors are built from one EDID template in which only
 * serial and product vary, so a comparison shows which input enters the UUID. A real serial
 * identifies the monitor on any connector, while a placeholder serial lets the connector decide.
 */
#include "EdidFixture.h"
#include "platform/display/DisplayUuid.h"
#include "platform/display/EdidInfo.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The parse result is dereferenced unchecked, so the fixture has to produce an EDID that parses.
EdidInfo monitor(quint32 serial, quint16 product = 0xA0C4)
{
    return *EdidInfo::parse(EdidFixture::make("DEL", product, serial, "U2720Q"));
}

} // namespace

class tst_DisplayUuid : public QObject
{
    Q_OBJECT
private slots:
    void isUpperCaseNameBasedUuid_data();
    void isUpperCaseNameBasedUuid();
    void keepsKnownValues();
    void tellsDisplaysApart();
    void placeholderSerialsMixInTheConnector_data();
    void placeholderSerialsMixInTheConnector();
    void emptyNameGivesNoUuid();
};

void tst_DisplayUuid::isUpperCaseNameBasedUuid_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::newRow("edid with serial") << DisplayUuid::fromEdid(monitor(0x01020304), "DP-1");
    QTest::newRow("edid without serial") << DisplayUuid::fromEdid(monitor(0), "DP-1");
    QTest::newRow("name") << DisplayUuid::fromName("HDMI-A-1");
}

void tst_DisplayUuid::isUpperCaseNameBasedUuid()
{
    QFETCH(QString, uuid);
    // The 5 is the version of name-based SHA-1 UUIDs; 8, 9, A or B after the next hyphen carries
    // the variant bits 10, as in 8 = 1000 and B = 1011.
    static const QRegularExpression canonicalV5(
        "^[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    QVERIFY2(canonicalV5.match(uuid).hasMatch(), qPrintable(uuid));
}

// Stored per-display choices are keyed by these values: they must never change between releases.
void tst_DisplayUuid::keepsKnownValues()
{
    QCOMPARE(DisplayUuid::fromName("A"), QStringLiteral("0E1C3CBC-9B97-51DE-8889-5B0D3FF4473B"));
    QCOMPARE(DisplayUuid::fromEdid(monitor(0x01020304), "DP-1"),
             QStringLiteral("1DA85B45-3BB0-5DA6-B8A6-D344454E8DF5"));
}

void tst_DisplayUuid::tellsDisplaysApart()
{
    // A monitor with a serial keeps its UUID on any connector.
    QCOMPARE(DisplayUuid::fromEdid(monitor(42), "DP-1"), DisplayUuid::fromEdid(monitor(42), "HDMI-A-1"));
    QCOMPARE(DisplayUuid::fromEdid(monitor(0), "DP-1"), DisplayUuid::fromEdid(monitor(0), "DP-1"));

    const QStringList distinct {
        DisplayUuid::fromEdid(monitor(42), "DP-1"),
        DisplayUuid::fromEdid(monitor(43), "DP-1"),
        DisplayUuid::fromEdid(monitor(42, 0x1234), "DP-1"),
        // Two identical monitors without serials on different connectors.
        DisplayUuid::fromEdid(monitor(0), "DP-1"),
        DisplayUuid::fromEdid(monitor(0), "DP-2"),
        DisplayUuid::fromName("DP-1"),
        DisplayUuid::fromName("DP-2"),
    };
    // A set drops duplicates, so it keeps the list's size only if no two UUIDs are equal.
    QCOMPARE(QSet<QString>(distinct.begin(), distinct.end()).size(), distinct.size());
}

void tst_DisplayUuid::placeholderSerialsMixInTheConnector_data()
{
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("none") << 0u << true;
    QTest::newRow("0x01010101") << 0x01010101u << true;
    QTest::newRow("all ones") << 0xFFFFFFFFu << true;
    QTest::newRow("0x20202020") << 0x20202020u << true;
    // One above the placeholder 0x01010101: a near miss must still count as a real serial.
    QTest::newRow("real") << 0x01010102u << false;
    QTest::newRow("small real") << 0x00000001u << false;
}

// Twins with a placeholder serial on two connectors keep apart; a real serial follows its monitor.
void tst_DisplayUuid::placeholderSerialsMixInTheConnector()
{
    QFETCH(quint32, serial);
    QFETCH(bool, placeholder);
    const QString onDp1 = DisplayUuid::fromEdid(monitor(serial), "DP-1");
    const QString onDp2 = DisplayUuid::fromEdid(monitor(serial), "DP-2");
    // Checks both directions at once: serial 0 must give two different UUIDs, serial 1 the same
    // one twice.
    QCOMPARE(onDp1 != onDp2, placeholder);
    QCOMPARE(DisplayUuid::fromEdid(monitor(serial), "DP-1"), onDp1);
}

void tst_DisplayUuid::emptyNameGivesNoUuid()
{
    // A UUID hashed from an empty name would be the same for every nameless display, so the result
    // stays empty.
    QVERIFY(DisplayUuid::fromName(QString()).isEmpty());
}

QTEST_GUILESS_MAIN(tst_DisplayUuid)
#include "tst_DisplayUuid.moc"
