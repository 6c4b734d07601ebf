// The dock's selection model: the favourites kept in the user defaults (an unreadable stored value
// is kept aside, never overwritten unseen) and the strip's query.
#include "dock/LibrarySelectionModel.h"
#include "platform/core/Blanks.h"
#include "platform/core/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Each test works on a real defaults file of its own. Checks go through both the model and the
// stored value, as the two have to agree after each toggle.
class TestLibrarySelectionModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Models in the tests are locals made over this object, so they are gone before init()
    // replaces it for the next row.
    std::unique_ptr<UserDefaults> m_defaults;
    int m_run = 0;

    static QString key() { return QString::fromLatin1(LibrarySelectionModel::favoritesKey); }
    static QString asideKey() { return QString::fromLatin1(LibrarySelectionModel::unreadableFavoritesKey); }
    // The model keeps its favourites in a QSet, which has no fixed order, so stored lists with
    // more than one id are compared as sets.
    QSet<QString> storedSet() const
    {
        const QStringList stored = m_defaults->stringListValue(key());
        return QSet<QString>(stored.cbegin(), stored.cend());
    }

private slots:
    void init()
    {
        // Runs before every test function and every data row. The counter gives defaults-1.ini,
        // defaults-2.ini and so on in one temporary folder, so no row sees what an earlier one
        // stored.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.ini").arg(++m_run)));
    }

    void togglingStoresTheWholeSet()
    {
        LibrarySelectionModel model(*m_defaults);
        QVERIFY(model.favoriteIds().isEmpty());
        QSignalSpy changed(&model, &LibrarySelectionModel::favoriteIdsChanged);

        // The first toggle adds the id and the second takes it out again; each one stores the set
        // and emits the change signal once, which makes the two signals counted below.
        model.toggleFavorite(QStringLiteral("aurora"));
        QCOMPARE(model.favoriteIds(), QSet<QString>{QStringLiteral("aurora")});
        QCOMPARE(m_defaults->stringListValue(key()), QStringList{QStringLiteral("aurora")});

        model.toggleFavorite(QStringLiteral("aurora"));
        QVERIFY(model.favoriteIds().isEmpty());
        // An empty list is stored, not a removed key.
        QVERIFY(m_defaults->contains(key()));
        QCOMPARE(m_defaults->stringListValue(key()), QStringList());
        QCOMPARE(changed.count(), 2);
        // A missing key is not an unreadable value, so nothing is put aside.
        QVERIFY(!m_defaults->contains(asideKey()));
    }

    void storedFavoritesAreReadBack_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("duplicates collapse") << QStringList{"a", "a", "b"} << QStringList{"a", "b"};
        // The model does not check ids against a catalog, so a favourite survives while its loop
        // is not listed.
        QTest::newRow("ids the catalog may not list stay") << QStringList{"gone-loop"} << QStringList{"gone-loop"};
        QTest::newRow("empty") << QStringList() << QStringList();
    }

    void storedFavoritesAreReadBack()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        m_defaults->setStringList(key(), stored);
        LibrarySelectionModel model(*m_defaults);
        QCOMPARE(model.favoriteIds(), QSet<QString>(expected.cbegin(), expected.cend()));

        // The next toggle stores the deduplicated set; a new model reads it back.
        model.toggleFavorite(QStringLiteral("new"));
        // Only the size is compared, as the order is not fixed: "a", "a", "b" collapses to two ids
        // and "new" makes three. "new" must not be among the expected ids, or the toggle would
        // remove it.
        QCOMPARE(m_defaults->stringListValue(key()).size(), expected.size() + 1);
        LibrarySelectionModel again(*m_defaults);
        QCOMPARE(again.favoriteIds(), model.favoriteIds());
    }

    void anUnreadableValueIsKeptAsideBeforeTheFirstToggle_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("a plain string") << QVariant(QStringLiteral("x"));
        QTest::newRow("an array of numbers") << QVariant(QStringLiteral("[1]"));
        // One wrong element makes the whole value unreadable; "a" is not picked out of it.
        QTest::newRow("an array with a number among strings") << QVariant(QStringLiteral("[\"a\", 2]"));
        QTest::newRow("an object") << QVariant(QStringLiteral("{\"a\": true}"));
        QTest::newRow("a number") << QVariant(7);
    }

    void anUnreadableValueIsKeptAsideBeforeTheFirstToggle()
    {
        QFETCH(QVariant, stored);
        m_defaults->setValue(key(), stored);
        LibrarySelectionModel model(*m_defaults);
        QVERIFY(model.favoriteIds().isEmpty());
        // Reading alone changes nothing.
        QVERIFY(!m_defaults->contains(asideKey()));
        // The original value is still under its own key, so a model that is only opened and closed
        // loses nothing.
        QCOMPARE(m_defaults->value(key()), stored);

        model.toggleFavorite(QStringLiteral("aurora"));
        // The first toggle copies the old value to the second key before replacing it. The new set
        // starts from empty, so it holds just "aurora".
        QCOMPARE(m_defaults->value(asideKey()), stored);
        QCOMPARE(storedSet(), QSet<QString>{QStringLiteral("aurora")});

        // Once: the next toggle leaves the copy as it is.
        m_defaults->setValue(asideKey(), QStringLiteral("copy"));
        // The stored value is a readable list by now, so there is nothing to put aside and the
        // marker text set above must survive.
        model.toggleFavorite(QStringLiteral("dune"));
        QCOMPARE(m_defaults->stringValue(asideKey()), QStringLiteral("copy"));
        // The extra parentheses are needed because the macro would take the comma inside the
        // braces as one between its arguments.
        QCOMPARE(storedSet(), (QSet<QString>{QStringLiteral("aurora"), QStringLiteral("dune")}));
    }

    void theQueryTrimsBlanksAndLowerCases_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces and a tab") << "  rain\t" << "rain" << "rain";
        QTest::newRow("no-break space") << QString::fromUtf8("\u00a0Rain\u00a0") << "rain" << "Rain";
        QTest::newRow("ideographic space") << QString::fromUtf8("\u3000Rain Forest\u3000") << "rain forest" << "Rain Forest";
        QTest::newRow("thin and narrow spaces") << QString::fromUtf8("\u2009\u202fRAIN") << "rain" << "RAIN";
        // Only blanks within a line are trimmed. QString::trimmed() would drop the line break too,
        // so it can't stand in for the helper.
        QTest::newRow("a line break stays") << "rain\n" << "rain\n" << "rain\n";
        // Nothing but blanks gives an empty query, the same as no search text.
        QTest::newRow("spaces only: no search") << " \t \u3000" << "" << "";
        QTest::newRow("inner blanks stay") << " Rainy  Days " << "rainy  days" << "Rainy  Days";
        QTest::newRow("unicode lower-casing") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("été") << QString::fromUtf8("ÉTÉ");
    }

    void theQueryTrimsBlanksAndLowerCases()
    {
        QFETCH(QString, searchText);
        QFETCH(QString, query);
        QFETCH(QString, trimmed);
        LibrarySelectionModel model(*m_defaults);
        model.setSearchText(searchText);
        // The query is the trimmed text in lower case: "  rain\t" gives "rain", and blanks between
        // words are kept as typed.
        QCOMPARE(model.query(), query);
        // The shared helper keeps case.
        QCOMPARE(Blanks::trimmed(searchText), trimmed);
    }

    void selectionEquality()
    {
        // The kind is part of an item's identity, so a loop and an edit with the same id are two
        // different selections.
        QVERIFY(LibraryItem::loop("a") != LibraryItem::edit("a"));
        const QUuid id = QUuid::createUuid();
        QCOMPARE(LibraryItem::userVideo(id), LibraryItem::userVideo(id));
    }
};

// Nothing here opens a window, so a core application is enough.
QTEST_GUILESS_MAIN(TestLibrarySelectionModel)
#include "tst_LibrarySelectionModel.moc"
