/*
 * Logs one event through TavroAnalytics for each data row and checks what a recording client
 * received. The client is set first and log() runs second. The recorded map must equal the row's
 * extra values plus platform and app_version exactly, so a stray key fails as well as a lost one.
 */
#include "BuildConfig.h"
#include "support/RecordingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"

#include <QTest>

class tst_TavroAnalytics : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row. The client is a local of the test function and gone
    // by then, so its address must not stay registered.
    void cleanup() { TavroAnalytics::setClient(nullptr); }

    void addsPlatformAndVersion_data()
    {
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QVariantMap>("extra"); // what must reach the client besides the two common ones
        QTest::newRow("empty") << QVariantMap {} << QVariantMap {};
        QTest::newRow("caller values kept") << QVariantMap { { "method", "password" }, { "play_seconds", 12 } }
                                            << QVariantMap { { "method", "password" }, { "play_seconds", 12 } };
        QTest::newRow("common keys replaced") << QVariantMap { { "platform", "macos" }, { "app_version", "9.9" } }
                                              << QVariantMap {};
    }
    void addsPlatformAndVersion()
    {
        QFETCH(QVariantMap, given);
        QFETCH(QVariantMap, extra);
        RecordingAnalyticsClient client;
        TavroAnalytics::setClient(&client);
        TavroAnalytics::log(QStringLiteral("tavro_signin"), given);

        QVariantMap expected = extra;
        expected.insert("platform", "linux");
        expected.insert("app_version", QString::fromUtf8(BuildConfig::appVersion));
        QCOMPARE(client.events.size(), 1);
        QCOMPARE(client.events[0].name, QStringLiteral("tavro_signin"));
        QCOMPARE(client.events[0].parameters, expected);
    }
};

QTEST_GUILESS_MAIN(tst_TavroAnalytics)
#include "tst_TavroAnalytics.moc"
