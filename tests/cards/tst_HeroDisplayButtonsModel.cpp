/*
 * Checks, row by row, how the connected displays, a loop id and a map from display id to shown
 * loop become a button layout. make_data fills the table and make runs once per row, asking about
 * "ocean" each time. Fewer than two displays must give a Single with one flag; two must give a
 * Multiple with an overall flag and one button per display.
 */
#include "cards/HeroDisplayButtonsModel.h"

#include <QtTest>

using namespace HeroDisplayButtonsModel;

using Displays = QList<std::pair<quint32, QString>>;
using LoopIds = QHash<quint32, QString>;

Q_DECLARE_METATYPE(Layout)

namespace {

const std::pair<quint32, QString> left{1, QStringLiteral("Left")};
const std::pair<quint32, QString> right{2, QStringLiteral("Right")};

} // namespace

class tst_HeroDisplayButtonsModel : public QObject
{
    Q_OBJECT
private slots:
    void make_data()
    {
        QTest::addColumn<Displays>("displays");
        QTest::addColumn<LoopIds>("loopIds");
        QTest::addColumn<Layout>("expected");

        QTest::newRow("no display") << Displays{} << LoopIds{{1, "ocean"}} << Layout{Single{false}};
        QTest::newRow("one display showing the loop") << Displays{left} << LoopIds{{1, "ocean"}} << Layout{Single{true}};
        QTest::newRow("one display showing another loop") << Displays{left} << LoopIds{{1, "dunes"}} << Layout{Single{false}};
        QTest::newRow("one display showing nothing from the catalog") << Displays{left} << LoopIds{} << Layout{Single{false}};
        QTest::newRow("ids compare exactly") << Displays{left} << LoopIds{{1, "Ocean"}} << Layout{Single{false}};
        QTest::newRow("two displays, only the second on")
            << Displays{left, right} << LoopIds{{2, "ocean"}}
            << Layout{Multiple{false, {{1, "Left", false}, {2, "Right", true}}}};
        QTest::newRow("two displays, both on")
            << Displays{left, right} << LoopIds{{1, "ocean"}, {2, "ocean"}}
            << Layout{Multiple{true, {{1, "Left", true}, {2, "Right", true}}}};
        // Display 2 is given first, so its button comes first: the layout does not sort by id.
        QTest::newRow("buttons keep the order given")
            << Displays{right, left} << LoopIds{{1, "ocean"}}
            << Layout{Multiple{false, {{2, "Right", false}, {1, "Left", true}}}};
        QTest::newRow("entries of displays not given change nothing")
            << Displays{left} << LoopIds{{1, "dunes"}, {9, "ocean"}} << Layout{Single{false}};
        // Two entries show "ocean" for two displays, yet display 2 has none; counting matches in
        // the map would wrongly give true.
        QTest::newRow("an entry of an unlisted display does not make all on")
            << Displays{left, right} << LoopIds{{1, "ocean"}, {9, "ocean"}}
            << Layout{Multiple{false, {{1, "Left", true}, {2, "Right", false}}}};
    }

    void make()
    {
        QFETCH(Displays, displays);
        QFETCH(LoopIds, loopIds);
        QFETCH(Layout, expected);

        const Layout layout = HeroDisplayButtonsModel::make(displays, QStringLiteral("ocean"), loopIds);
        // Compared first because a wrong alternative then prints both indexes, where the QVERIFY
        // below reports only false.
        QCOMPARE(layout.index(), expected.index());
        QVERIFY(layout == expected);
        QCOMPARE(allOn(layout), allOn(expected));
        QCOMPARE(isMultiple(layout), displays.size() >= 2);
    }
};

QTEST_GUILESS_MAIN(tst_HeroDisplayButtonsModel)
#include "tst_HeroDisplayButtonsModel.moc"
