/*
 * Checks the table of looks and the lookup tables built from it. The first tests cover finding a
 * look by id, group or nearest hue and temperature; the next pin the transform of single colours;
 * the last ones recompute chosen nodes of LookLUT's two tables from that same transform. The two
 * tables differ in layout and in colour space: cubeData has four floats a node and blends the
 * input values as they are, while the filter's table has three and goes through linear light. Both
 * have 48 nodes along each axis, with red varying fastest.
 */
#include "RenderChecks.h"
#include "editor/ColorLook.h"
#include "editor/LookLUT.h"

#include <QtTest>

#include <cmath>
#include <cstring>

// Lets an RGB travel through the test table's columns; it must stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(ColorLook::RGB)

namespace {

using RGB = ColorLook::RGB;

// `index` counts floats, not bytes: index 3 reads bytes 12 to 15. The copy avoids any demand on
// the alignment of the byte array.
float cubeFloat(const QByteArray& cube, int index)
{
    float value = 0;
    std::memcpy(&value, cube.constData() + index * sizeof(float), sizeof(float));
    return value;
}

// Index of a node's first float in cubeData. Node (10, 20, 30) is entry 10 + 960 + 69120 = 70090,
// so its floats start at 280360.
int entryOffset(int red, int green, int blue)
{
    return 4 * (red + 48 * green + 48 * 48 * blue);
}

using RenderChecks::srgbDecode;
using RenderChecks::srgbEncode;

} // namespace

class tst_ColorLook : public QObject
{
    Q_OBJECT

private slots:
    // Pins the order as well as the contents, because the looks are checked by position; inserting
    // one in the middle breaks these indices.
    void tableHoldsSeventeenLooksInOrder()
    {
        const auto& all = ColorLook::all();
        QCOMPARE(all.size(), std::size_t(17));
        QCOMPARE(all.front(), ColorLook::original());
        QCOMPARE(all[1].id, QStringLiteral("solaris"));
        QCOMPARE(all[16].id, QStringLiteral("porcelain"));
        QCOMPARE(all[3].name, QStringLiteral("Rose Gold"));
        QCOMPARE(all[3].shadowTint, (RGB{0.05, 0.01, 0.03}));
        QCOMPARE(all[6].matrix, (std::array<double, 9>{0.6, 0, 0.3, 0, 0.85, 0.2, 0, 0.2, 1}));
        QCOMPARE(ColorLook::rawValue(all[9].group), QStringLiteral("bold"));
    }

    void lookGroupsRoundTrip()
    {
        QStringList raw;
        for (auto group : ColorLook::allLookGroups()) {
            raw << ColorLook::rawValue(group);
            QCOMPARE(ColorLook::lookGroup(raw.last()), group);
        }
        QCOMPARE(raw, (QStringList{"warm", "cool", "bold", "muted"}));
        // Raw values match by exact case, so "Warm" finds no group.
        QVERIFY(!ColorLook::lookGroup(QStringLiteral("Warm")));
    }

    void lookById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("found");
        QTest::newRow("original") << "original" << "original";
        QTest::newRow("deepsea") << "deepsea" << "deepsea";
        QTest::newRow("capitalised") << "Original" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("name instead of id") << "Deep Sea" << "";
    }

    void lookById()
    {
        QFETCH(QString, id);
        QFETCH(QString, found);
        const auto look = ColorLook::look(id);
        // A missing look turns into a null string, which compares equal to the empty string the
        // table gives for "not found".
        QCOMPARE(look ? look->id : QString(), found);
    }

    void nearestLook_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no grade") << 0.0 << 0.0 << "original";
        QTest::newRow("warm 30") << 0.0 << 30.0 << "rosegold";
        QTest::newRow("cool 30") << 0.0 << -30.0 << "glacier";
        QTest::newRow("warm 60") << 0.0 << 60.0 << "solaris";
        QTest::newRow("cool 60") << 0.0 << -60.0 << "deepsea";
        QTest::newRow("hue 90") << 90.0 << 0.0 << "nocturne";
        QTest::newRow("hue 180") << 180.0 << 0.0 << "vivid";
        // 360 and 720 are full turns, yet they don't answer "original" as 0 does: the no-grade
        // case has to be decided on the hue as given, before it is wrapped.
        QTest::newRow("hue 360 is not the zero case") << 360.0 << 0.0 << "emerald";
        QTest::newRow("hue 720") << 720.0 << 0.0 << "emerald";
        QTest::newRow("hue -90 like 90") << -90.0 << 0.0 << "nocturne";
        // 270 wraps to -90, which in turn answers like 90, so the sign of the wrapped hue makes no
        // difference here.
        QTest::newRow("hue 270 wraps to -90") << 270.0 << 0.0 << "nocturne";
    }

    void nearestLook()
    {
        QFETCH(double, hue);
        QFETCH(double, temperature);
        QFETCH(QString, expected);
        QCOMPARE(ColorLook::nearest(hue, temperature).id, expected);
    }

    void transform_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<RGB>("input");
        QTest::addColumn<RGB>("expected");
        // 0.9 + 0.1 × (1 − 0.367879) is about 0.963212: white is pressed below 1 by the
        // exponential shoulder that starts at 0.9.
        const double rolled = 0.9 + 0.1 * (1 - std::exp(-1.0));
        QTest::newRow("vivid white rolls off") << "vivid" << RGB{1, 1, 1} << RGB{rolled, rolled, rolled};
        QTest::newRow("original white") << "original" << RGB{1, 1, 1} << RGB{1, 1, 1};
        QTest::newRow("original keeps a colour") << "original" << RGB{0.2, 0.7, 0.95} << RGB{0.2, 0.7, 0.95};
        QTest::newRow("vivid mid-grey") << "vivid" << RGB{0.5, 0.5, 0.5} << RGB{0.5, 0.5, 0.5};
        QTest::newRow("solaris mid-grey") << "solaris" << RGB{0.5, 0.5, 0.5} << RGB{0.809215, 0.510084, 0.161690};
        // Black must stay black for every look, tinted shadows or not. The id in the row's name
        // keeps the names distinct.
        for (const ColorLook& look : ColorLook::all())
            QTest::addRow("%s black", qPrintable(look.id)) << look.id << RGB{0, 0, 0} << RGB{0, 0, 0};
    }

    void transform()
    {
        QFETCH(QString, look);
        QFETCH(RGB, input);
        QFETCH(RGB, expected);
        const RGB result = LookLUT::transform(*ColorLook::look(look), input);
        // The solaris values above are written to six decimals, so rounding alone can put them up
        // to 5e-7 off.
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(result[c] - expected[c]) < 5e-7, qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(result[c], 0, 'f', 7)));
    }

    void transformStaysInRange()
    {
        // Matrices and gains push values past 1 and below 0; the result never leaves 0…1.
        for (const ColorLook& look : ColorLook::all()) {
            // The last input is below 0, above 1 and not a number at once. A NaN in the result
            // would fail too, since both comparisons below are false for it.
            for (const RGB& input : {RGB{1, 0, 0}, RGB{0, 1, 1}, RGB{1, 1, 1}, RGB{0.05, 0.02, 0.9}, RGB{-0.2, 1.3, NAN}}) {
                for (double value : LookLUT::transform(look, input))
                    QVERIFY2(value >= 0 && value <= 1, qPrintable(look.id));
            }
        }
    }

    void cubeData_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("blend");
        // `blend` is the strength after clamping to 0…1: -1 has to give the same cube as 0, and 2
        // the same as 1.
        QTest::newRow("negative") << -1.0 << 0.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("full") << 1.0 << 1.0;
        QTest::newRow("beyond full") << 2.0 << 1.0;
    }

    void cubeData()
    {
        QFETCH(double, strength);
        QFETCH(double, blend);
        const ColorLook look = *ColorLook::look(QStringLiteral("molten"));
        const QByteArray cube = LookLUT::cubeData(look, strength);
        // 48 × 48 × 48 = 110592 nodes of four 4-byte floats, 16 bytes each.
        QCOMPARE(cube.size(), 1769472);
        // 442368 is the number of floats, 4 × 110592. Each node's fourth float is its alpha, which
        // stays 1 at any strength.
        for (int i = 3; i < 442368; i += 4)
            QCOMPARE(cubeFloat(cube, i), 1.0f);

        // Red varies fastest: (47, 0, 0) is pure red, (0, 0, 47) pure blue.
        const std::pair<RGB, int> nodes[] = {{RGB{1, 0, 0}, entryOffset(47, 0, 0)},
                                             {RGB{0, 0, 1}, entryOffset(0, 0, 47)},
                                             {RGB{10 / 47.0, 20 / 47.0, 30 / 47.0}, entryOffset(10, 20, 30)}};
        // A node's input is its index divided by 47, so index 47 lands exactly on 1. The input
        // goes into the transform undecoded, unlike in the filter's table.
        for (const auto& [input, offset] : nodes) {
            const RGB target = LookLUT::transform(look, input);
            for (int c = 0; c < 3; ++c)
                QCOMPARE(cubeFloat(cube, offset + c), float(input[c] + (target[c] - input[c]) * blend));
        }
    }

    void filterTableIsTheLookInLinearLight()
    {
        const ColorLook look = *ColorLook::look(QStringLiteral("ultraviolet"));
        const double strength = 0.7;
        const LookFilter filter = LookLUT::filter(look, strength);
        QCOMPARE(filter.dimension(), 48);
        // Three floats a node, as this table carries no alpha.
        QCOMPARE(filter.table().size(), std::size_t(3 * 48 * 48 * 48));
        for (const auto& node : {std::array{0, 0, 0}, std::array{47, 47, 47}, std::array{5, 40, 17}}) {
            RGB linear;
            // The node's index gives a coded value, so it is decoded before the transform, and the
            // blended result is encoded again below.
            for (int c = 0; c < 3; ++c)
                linear[c] = srgbDecode(node[c] / 47.0);
            const RGB target = LookLUT::transform(look, linear);
            // Node (5, 40, 17) is entry 5 + 1920 + 39168 = 41093, so its red sits at 123279.
            const std::size_t offset = 3 * (node[0] + 48 * node[1] + 48 * 48 * node[2]);
            for (int c = 0; c < 3; ++c) {
                const double expected = srgbEncode(linear[c] + (target[c] - linear[c]) * strength);
                QVERIFY(std::abs(filter.table()[offset + c] - expected) < 1e-6);
            }
        }
    }

    void filterAtStrengthZeroIsIdentity()
    {
        const LookFilter filter = LookLUT::filter(*ColorLook::look(QStringLiteral("acid")), 0);
        // Walks the grey diagonal and checks red only. At i = 1 the offset is 3 × (1 + 48 + 2304)
        // = 7059 and the value has to be 1/47.
        for (int i = 0; i < 48; ++i) {
            const std::size_t offset = 3 * (i + 48 * i + 48 * 48 * i);
            QVERIFY(std::abs(filter.table()[offset] - i / 47.0) < 1e-6);
        }
    }

    void cubeTextAsLut3dReadsIt()
    {
        const LookFilter filter = LookLUT::filter(*ColorLook::look(QStringLiteral("ember")), 1);
        const QList<QByteArray> lines = filter.cubeText().split('\n');
        QCOMPARE(lines.first(), QByteArray("LUT_3D_SIZE 48"));
        // One header line, 110592 node lines and the empty piece that split() leaves after the
        // final newline: 110594 in all.
        QCOMPARE(lines.size(), 1 + 48 * 48 * 48 + 1); // the last line ends with a newline
        const QList<QByteArray> secondNode = lines[2].split(' ');
        QCOMPARE(secondNode.size(), 3);
        for (int c = 0; c < 3; ++c)
            QVERIFY(std::abs(secondNode[c].toDouble() - filter.table()[3 + c]) < 1e-6);
    }
};

QTEST_GUILESS_MAIN(tst_ColorLook)
#include "tst_ColorLook.moc"
