/*
 * Checks the JSON form of a crash report in both directions. The encoding tests compare the
 * written keys with a fixed list and read the bytes back; the decoding tests start from a complete
 * object, change one key and expect either a whole report or none. Each decoding case runs through
 * the object reader and through the byte reader, which must agree. Two fields are optional and may
 * be absent; the other twelve must be there with the right type.
 */
#include "account/CrashReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

namespace {

CrashReport fullReport()
{
    // The values follow the order of the struct's fields. The last one is a time in milliseconds,
    // and its half shows that fractions are kept.
    return CrashReport{QStringLiteral("5F0C6A2E-0000-4000-8000-000000000001"),
                       QStringLiteral("linux"),
                       QStringLiteral("1.4.0"),
                       QStringLiteral("812"),
                       QStringLiteral("Linux"),
                       QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                       QStringLiteral("ThinkPad X1"),
                       QString(64, QLatin1Char('a')),
                       QStringLiteral("SIG(11)"),
                       QStringLiteral("SEGV_MAPERR"),
                       QStringLiteral("dunes"),
                       2,
                       QStringLiteral("tavro+4096\nlibc.so.6+171"),
                       1765000000123.5};
}

// The smallest report that is still valid: both optional fields are empty, the rest is unchanged.
CrashReport withoutOptionals()
{
    CrashReport report = fullReport();
    report.terminationReason.reset();
    report.loopId.reset();
    return report;
}

QJsonObject changed(QJsonObject object, const QString& key, const QJsonValue& value)
{
    // Undefined means "take the key out", as distinct from QJsonValue::Null, which stays in the
    // object as a null.
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

// Both types are columns of data tables, and QFETCH gets them out of a QVariant by their metatype.
Q_DECLARE_METATYPE(CrashReport)
Q_DECLARE_METATYPE(std::optional<CrashReport>)

class tst_CrashReport : public QObject
{
    Q_OBJECT

private slots:
    void encodesEveryFieldUnderItsName_data()
    {
        QTest::addColumn<CrashReport>("report");
        QTest::addColumn<QStringList>("keys");
        // Written out by hand rather than taken from the encoder, so a renamed or dropped key
        // shows up as a failure.
        const QStringList required{"installId", "platform", "appVersion", "build", "os", "osVersion", "hwModel",
                                   "signature", "exceptionType", "displayCount", "callStack", "crashedAt"};
        QTest::newRow("every field") << fullReport() << (required + QStringList{"terminationReason", "loopId"});
        QTest::newRow("absent optionals are left out") << withoutOptionals() << required;
    }
    void encodesEveryFieldUnderItsName()
    {
        QFETCH(CrashReport, report);
        QFETCH(QStringList, keys);
        const std::optional<QByteArray> bytes = report.encoded();
        QVERIFY(bytes);
        QVERIFY(!bytes->contains('\n')); // compact
        // An absent optional must lose its key, not be written as a null. The search covers the
        // raw bytes, so no text in the report may contain that word.
        QVERIFY(!bytes->contains("null"));
        const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
        QStringList written = object.keys();
        // Both lists are sorted, because the order of the keys is not part of what is promised.
        written.sort();
        keys.sort();
        QCOMPARE(written, keys);
        QVERIFY(object.value("displayCount").isDouble());
        QCOMPARE(object.value("crashedAt").toDouble(), report.crashedAt);
        QCOMPARE(CrashReport::decoded(*bytes), std::optional<CrashReport>(report));
    }

    // JSON has no form for NaN or infinity, so encoding returns nothing rather than a report with
    // a broken time.
    void nonFiniteTimeCannotBeEncoded()
    {
        CrashReport report = fullReport();
        report.crashedAt = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!report.encoded());
        report.crashedAt = std::numeric_limits<double>::infinity();
        QVERIFY(!report.encoded());
    }

    void decoding_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<std::optional<CrashReport>>("expected");

        const QJsonObject full = fullReport().toJson();
        const QJsonValue missing = QJsonValue(QJsonValue::Undefined);
        const QStringList required{"installId", "platform", "appVersion", "build", "os", "osVersion", "hwModel",
                                   "signature", "exceptionType", "displayCount", "callStack", "crashedAt"};
        // Twelve rows, one for each required key. The optional two have their own rows further
        // down, where their absence is accepted.
        for (const QString& key : required)
            QTest::addRow("no %s", qPrintable(key)) << changed(full, key, missing) << std::optional<CrashReport>();

        QTest::newRow("displayCount as a string") << changed(full, "displayCount", "2") << std::optional<CrashReport>();
        // The count is read as a whole number; 2.5 rejects the report instead of being cut to 2.
        QTest::newRow("displayCount with a fraction") << changed(full, "displayCount", 2.5) << std::optional<CrashReport>();
        // A signed 64-bit number ends near 9.22e18, so 1e19 is whole but does not fit.
        QTest::newRow("displayCount beyond 64 bits") << changed(full, "displayCount", 1e19) << std::optional<CrashReport>();
        QTest::newRow("crashedAt as a string") << changed(full, "crashedAt", "1") << std::optional<CrashReport>();
        QTest::newRow("callStack as an array") << changed(full, "callStack", QJsonArray{"a"}) << std::optional<CrashReport>();
        QTest::newRow("build as a number") << changed(full, "build", 812) << std::optional<CrashReport>();
        // An optional field may be missing, but if it is there it needs the right type; a wrong
        // one costs the whole report.
        QTest::newRow("loopId as a number") << changed(full, "loopId", 4) << std::optional<CrashReport>();
        QTest::newRow("terminationReason as a bool") << changed(full, "terminationReason", true) << std::optional<CrashReport>();

        CrashReport noLoop = fullReport();
        noLoop.loopId.reset();
        QTest::newRow("no loopId") << changed(full, "loopId", missing) << std::optional<CrashReport>(noLoop);
        // Null reads like a missing key, although the encoder itself does not write nulls.
        QTest::newRow("null loopId") << changed(full, "loopId", QJsonValue::Null) << std::optional<CrashReport>(noLoop);
        CrashReport whole = fullReport();
        whole.crashedAt = 1765000000000;
        // A time without a fraction may appear in JSON as a plain integer, and the reader must
        // take that too.
        QTest::newRow("whole-number time") << changed(full, "crashedAt", 1765000000000.0) << std::optional<CrashReport>(whole);
        QTest::newRow("unknown keys ignored") << changed(full, "extra", QJsonObject{{"x", 1}})
                                              << std::optional<CrashReport>(fullReport());
        QTest::newRow("empty object") << QJsonObject() << std::optional<CrashReport>();
    }
    void decoding()
    {
        QFETCH(QJsonObject, object);
        QFETCH(std::optional<CrashReport>, expected);
        QCOMPARE(CrashReport::fromJson(object), expected);
        // toJson() indents by default, so this also shows that the byte reader does not depend on
        // the compact form.
        QCOMPARE(CrashReport::decoded(QJsonDocument(object).toJson()), expected);
    }

    void bytesThatHoldNoObject_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("crash");
        // The cut takes the closing brace with it, so the text no longer parses.
        QTest::newRow("cut off") << fullReport().encoded()->chopped(5);
        QTest::newRow("array") << QByteArray("[{}]");
        // Valid JSON whose text looks like an object, but is a string and must not be unpacked a
        // second time.
        QTest::newRow("string") << QByteArray("\"{}\"");
    }
    void bytesThatHoldNoObject()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!CrashReport::decoded(bytes));
    }
};

QTEST_GUILESS_MAIN(tst_CrashReport)
#include "tst_CrashReport.moc"
