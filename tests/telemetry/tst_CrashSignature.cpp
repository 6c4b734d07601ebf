/*
 * Pins down how a crash type and its stack frames become a signature. Frames are first normalised,
 * so that hex addresses and surrounding blanks don't matter; the type and the leading frames are
 * then joined with line breaks and hashed with SHA-256. The first test checks the normalising
 * alone, the second compares signatures with a hash of the joined text written out by hand, and
 * the third compares pairs of stacks that must or must not collide.
 */
#include "telemetry/CrashSignature.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Hashes the UTF-8 bytes and gives 64 lower-case hex digits, two for each of the 32 digest bytes.
QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QStringList numbered(int count)
{
    QStringList frames;
    for (int index = 0; index < count; ++index)
        frames << QStringLiteral("tavro+%1").arg(index);
    return frames;
}

} // namespace

class tst_CrashSignature : public QObject
{
    Q_OBJECT

private slots:
    void normalisesFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mixed-case literal") << "libfoo+0x1A2b3C" << "libfoo+0x";
        QTest::newRow("every literal") << "a 0xff b 0x10" << "a 0x b 0x";
        QTest::newRow("0x alone") << "0x" << "0x";
        QTest::newRow("no hex digit after 0x") << "0xg" << "0xg";
        QTest::newRow("upper-case X") << "0X1F" << "0X1F";
        // The literal is found inside a longer run of characters: the match starts at the second
        // 0, so 0x12 shrinks to 0x and the first 0 stays.
        QTest::newRow("leading zero kept") << "00x12" << "00x";
        QTest::newRow("spaces and tabs trimmed, inner spaces kept") << " \t a  b\t " << "a  b";
        QTest::newRow("no-break space trimmed") << QString::fromUtf8("\xc2\xa0x+1") << "x+1";
        QTest::newRow("trailing line break kept") << "tavro+12\n" << "tavro+12\n";
        // The line break is not trimmed, so the space before it is not at the end of the text and
        // stays too.
        QTest::newRow("spaces before a line break kept") << "tavro+12 \n" << "tavro+12 \n";
        QTest::newRow("empty") << "" << "";
    }
    void normalisesFrames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, expected);
        QCOMPARE(CrashSignature::normalised(frame), expected);
    }

    void signs_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("topN");
        QTest::addColumn<QString>("signedText");
        QTest::newRow("no frames") << "SIG(11)" << QStringList() << 20 << "SIG(11)";
        QTest::newRow("topN 0") << "SIG(11)" << QStringList{"a+1"} << 0 << "SIG(11)";
        QTest::newRow("type unchanged, frames normalised") << " EXC(0x1) " << QStringList{" a+0xff", "b+2\t"} << 20
                                                         << " EXC(0x1) \na+0x\nb+2";
        // The expected text has 21 lines, the type and tavro+0 to tavro+19; tavro+20 to tavro+74
        // must not affect the hash.
        QTest::newRow("75 frames: the first 20 count") << "SIG(6)" << numbered(75) << 20
                                                       << (QStringList{"SIG(6)"} + numbered(20)).join('\n');
    }
    void signs()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, frames);
        QFETCH(int, topN);
        QFETCH(QString, signedText);
        const QString signature = CrashSignature::make(type, frames, topN);
        QCOMPARE(signature, sha256(signedText));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(signature).hasMatch());
    }

    void samePlacesGiveTheSameSignature_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("other hex literals") << QStringList{"a+0x10"} << QStringList{"a+0xFFFF"} << true;
        QTest::newRow("other surrounding spaces") << QStringList{"a+1"} << QStringList{"  a+1\t"} << true;
        QTest::newRow("other decimal offsets") << QStringList{"a+10"} << QStringList{"a+11"} << false;
        // Both lists have 21 frames and differ at index 20, which a topN of 20 leaves out.
        QTest::newRow("a 21st frame differs") << numbered(20) + QStringList{"x"} << numbered(20) + QStringList{"y"} << true;
        // Both lists are shorter than 20, so the extra tavro+3 counts and changes the hash.
        QTest::newRow("one frame more") << numbered(3) << numbered(4) << false;
    }
    void samePlacesGiveTheSameSignature()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(bool, same);
        QCOMPARE(CrashSignature::make("SIG(11)", first, 20) == CrashSignature::make("SIG(11)", second, 20), same);
    }
};

QTEST_GUILESS_MAIN(tst_CrashSignature)
#include "tst_CrashSignature.moc"
