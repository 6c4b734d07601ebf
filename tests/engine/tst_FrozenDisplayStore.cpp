/*
 * Checks that FrozenDisplayStore turns display ids into UUIDs and keeps them as a JSON array in
 * UserDefaults. Each test writes through one store, or straight into the defaults, and then reads
 * the raw text or asks a newly made store. That shows that the state lives in the defaults and not
 * in the store object.
 */
#include "engine/FrozenDisplayStore.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>
#include <QtTest>

// The manual freezes kept by display UUID under "tavro.frozenDisplays.v1".
class TestFrozenDisplayStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    // Display n has UUID "UUID-n"; display 0 has none.
    static QString uuidOf(quint32 id) { return id == 0 ? QString() : QStringLiteral("UUID-%1").arg(id); }

    // Each call gives a separate store over the same defaults, as a later launch would have.
    std::unique_ptr<FrozenDisplayStore> makeStore() { return std::make_unique<FrozenDisplayStore>(*m_defaults, &uuidOf); }

    QString stored() const { return m_defaults->stringValue(QLatin1String(FrozenDisplayStore::storageKey)); }

private slots:
    void init()
    {
        // The data tag gives each row its own file in the shared directory; the key is removed as
        // well, so a row starts without a stored value.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.ini").arg(QTest::currentDataTag())));
        m_defaults->remove(QLatin1String(FrozenDisplayStore::storageKey));
    }

    // Any order of freezes writes the same sorted array, and a new store reads it back.
    void storesSortedAndReadsBack_data()
    {
        QTest::addColumn<QList<quint32>>("order");
        QTest::newRow("ascending") << QList<quint32>{1, 2, 3};
        QTest::newRow("descending") << QList<quint32>{3, 2, 1};
        // Freezing 2 and 3 twice must not add second entries.
        QTest::newRow("mixed, twice") << QList<quint32>{2, 3, 2, 1, 3};
    }

    void storesSortedAndReadsBack()
    {
        QFETCH(QList<quint32>, order);
        auto store = makeStore();
        for (quint32 id : order)
            store->setFrozen(true, id);
        QCOMPARE(stored(), QStringLiteral(R"(["UUID-1","UUID-2","UUID-3"])"));
        QCOMPARE(makeStore()->uuids(), (QSet<QString>{QStringLiteral("UUID-1"), QStringLiteral("UUID-2"), QStringLiteral("UUID-3")}));

        store->setFrozen(false, 2);
        QCOMPARE(stored(), QStringLiteral(R"(["UUID-1","UUID-3"])"));
        // The second call finds nothing to remove and must leave the array as it is.
        store->clear(1);
        store->clear(1);
        QCOMPARE(stored(), QStringLiteral(R"(["UUID-3"])"));
        QVERIFY(makeStore()->contains(QStringLiteral("UUID-3")));
    }

    void displayWithoutUuidIsNeverStored()
    {
        auto store = makeStore();
        store->setFrozen(true, 0);
        QVERIFY(store->uuids().isEmpty());
        // The key itself stays absent; not even an empty array is written.
        QVERIFY(!m_defaults->contains(QLatin1String(FrozenDisplayStore::storageKey)));
        QVERIFY(!store->contains(QString()));
    }

    void unreadableValueReadsAsEmpty_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("not JSON") << QStringLiteral("UUID-1");
        QTest::newRow("an object") << QStringLiteral(R"({"a":"UUID-1"})");
        // One element that is not a string discards the whole array, including the valid "UUID-1"
        // before it.
        QTest::newRow("a number in the array") << QStringLiteral(R"(["UUID-1",2])");
        QTest::newRow("empty") << QString();
    }

    void unreadableValueReadsAsEmpty()
    {
        QFETCH(QString, value);
        m_defaults->setValue(QLatin1String(FrozenDisplayStore::storageKey), value);
        QVERIFY(makeStore()->uuids().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFrozenDisplayStore)
#include "tst_FrozenDisplayStore.moc"
