/*
 * Checks that a display's EDID block is turned into an identity (vendor, product, serial, model)
 * and then into a name to show, and that damaged blocks are refused. Sound blocks come from
 * EdidFixture::make, and the damaged ones are altered copies of such a block. Qt Test runs each
 * _data method first and then its partner once per row. Parsing returns an optional, so a refusal
 * is an empty result and not a half-filled identity.
 */
#include "EdidFixture.h"
#include "platform/display/EdidInfo.h"

#include <QTest>

class tst_EdidInfo : public QObject
{
    Q_OBJECT
private slots:
    void parsesIdentity_data();
    void parsesIdentity();
    void rejectsDamagedBlocks_data();
    void rejectsDamagedBlocks();
    void namesTheDisplay_data();
    void namesTheDisplay();
};

void tst_EdidInfo::parsesIdentity_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("vendorId");
    QTest::addColumn<int>("productCode");
    QTest::addColumn<quint32>("serialNumber");
    QTest::addColumn<QString>("modelName");

    QTest::newRow("name and serial") << EdidFixture::make("DEL", 0xA0C4, 0x01020304, "DELL U2720Q")
                                     << "DEL" << 0xA0C4 << quint32(0x01020304) << "DELL U2720Q";
    QTest::newRow("serial zero") << EdidFixture::make("SAM", 0x0F35, 0, "S27R65x")
                                 << "SAM" << 0x0F35 << quint32(0) << "S27R65x";
    // A display need not state its name: the block still parses, with an empty model name.
    QTest::newRow("no name descriptor") << EdidFixture::make("GSM", 0x5B7F, 77, "")
                                        << "GSM" << 0x5B7F << quint32(77) << "";
    // The name descriptor has room for 13 characters and a shorter name ends with a line feed. A
    // name that fills it has none, so reading must stop at the field's end. The serial here is the
    // largest that 32 bits hold.
    QTest::newRow("13-character name has no terminator")
        << EdidFixture::make("ZZZ", 1, 0xFFFFFFFF, "ABCDEFGHIJKLM") << "ZZZ" << 1 << quint32(0xFFFFFFFF)
        << "ABCDEFGHIJKLM";
    QByteArray withExtension = EdidFixture::make("AUS", 0x27A1, 9, "VG27A");
    // One more 128-byte block, as displays with extensions send. The identity comes from the first
    // block, so the longer input must give the same result.
    withExtension.append(QByteArray(128, '\x02'));
    QTest::newRow("extension block after the base block")
        << withExtension << "AUS" << 0x27A1 << quint32(9) << "VG27A";
}

void tst_EdidInfo::parsesIdentity()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, vendorId);
    QFETCH(int, productCode);
    QFETCH(quint32, serialNumber);
    QFETCH(QString, modelName);

    const std::optional<EdidInfo> info = EdidInfo::parse(edid);
    QVERIFY(info);
    QCOMPARE(info->vendorId, vendorId);
    QCOMPARE(int(info->productCode), productCode);
    QCOMPARE(info->serialNumber, serialNumber);
    QCOMPARE(info->modelName, modelName);
}

void tst_EdidInfo::rejectsDamagedBlocks_data()
{
    QTest::addColumn<QByteArray>("edid");

    const QByteArray good = EdidFixture::make("DEL", 0xA0C4, 1, "U2720Q");
    QByteArray wrongChecksum = good;
    // Byte 127 is the checksum that brings the sum of the block to 0 modulo 256. Going through
    // quint8 makes 255 wrap to 0 cleanly, and either way the sum is off by one.
    wrongChecksum[127] = char(quint8(wrongChecksum[127]) + 1);
    QByteArray flippedByte = good;
    // Flipping this bit shifts the sum by 16, and the checksum is left as it was, so the sum must
    // give the damage away.
    flippedByte[20] = char(quint8(flippedByte[20]) ^ 0x10);
    QByteArray wrongHeader = good;
    wrongHeader[0] = char(0x01);
    // With the checksum made right again, the header is the only thing wrong; without this step
    // the row could pass on the checksum test alone.
    EdidFixture::fixChecksum(wrongHeader);
    QByteArray noVendorLetters = good;
    // Bytes 8 and 9 pack three letters of five bits each, with 1 for A. Zeros therefore stand for
    // no letter at all, and the checksum is repaired so that this alone causes the refusal.
    noVendorLetters[8] = 0;
    noVendorLetters[9] = 0;
    EdidFixture::fixChecksum(noVendorLetters);

    QTest::newRow("empty") << QByteArray();
    // One byte short of a full block.
    QTest::newRow("truncated") << good.left(127);
    QTest::newRow("wrong checksum") << wrongChecksum;
    QTest::newRow("corrupted byte") << flippedByte;
    QTest::newRow("wrong header") << wrongHeader;
    QTest::newRow("no vendor letters") << noVendorLetters;
}

void tst_EdidInfo::rejectsDamagedBlocks()
{
    QFETCH(QByteArray, edid);
    QVERIFY(!EdidInfo::parse(edid));
}

void tst_EdidInfo::namesTheDisplay_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("displayName");

    QTest::newRow("known vendor") << EdidFixture::make("DEL", 1, 1, "U2720Q") << "Dell U2720Q";
    QTest::newRow("PNP id differs from the name") << EdidFixture::make("GSM", 1, 1, "27GL850") << "LG 27GL850";
    // The model already starts with the maker, in another case than the known name "Dell", so the
    // maker is not put in front a second time.
    QTest::newRow("model repeats the maker") << EdidFixture::make("DEL", 1, 1, "DELL U2720Q") << "DELL U2720Q";
    QTest::newRow("unknown vendor keeps its code") << EdidFixture::make("XYZ", 1, 1, "Panel 9") << "XYZ Panel 9";
    // Without a model the name is empty, not "Dell" alone.
    QTest::newRow("no model name") << EdidFixture::make("DEL", 1, 1, "") << "";
}

void tst_EdidInfo::namesTheDisplay()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, displayName);

    const std::optional<EdidInfo> info = EdidInfo::parse(edid);
    QVERIFY(info);
    QCOMPARE(info->displayName(), displayName);
}

QTEST_GUILESS_MAIN(tst_EdidInfo)
#include "tst_EdidInfo.moc"
