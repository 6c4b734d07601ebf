// Why a loop could not be fetched, as the loop card says it after "Couldn't download <title>: ":
// plain words for every error the cache, the link service and the network raise; the codes and
// replies stay in the error itself, for the log.
#include "account/CloudFunctionError.h"
#include "catalog/CacheManager.h"
#include "platform/core/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "playback/LoopFetch.h"

#include <QtTest>

#include <cerrno>
#include <functional>
#include <stdexcept>

using Thrower = std::function<void()>;
// Makes the function type known to Qt's meta-type system, so that a test table can hold it and
// QFETCH can read it back.
Q_DECLARE_METATYPE(Thrower)

class tst_LoopFetch : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds a function that throws, not an error object. The error then reaches
    // plainReason() with its real type, as it would from the code that raises it.
    void plainReasons_data()
    {
        QTest::addColumn<Thrower>("raise");
        QTest::addColumn<QString>("reason");
        using Cache = CacheManager::CacheError;
        QTest::newRow("download answered 404") << Thrower([] { throw Cache::downloadFailed(404); })
                                               << "the server answered 404";
        // With code 0 there is no server answer to quote, so the sentence speaks of the address
        // instead of "answered 0".
        QTest::newRow("download address refused") << Thrower([] { throw Cache::downloadFailed(0); })
                                                  << "its address is not one Tavro downloads from";
        QTest::newRow("downloaded file gone") << Thrower([] { throw Cache::fileNotFound("aurora"); })
                                              << "the downloaded file is missing";
        // The status code is kept in the sentence, but the JSON body is not.
        QTest::newRow("link service 500")
            << Thrower([] { throw CloudFunctionError::httpError(500, R"({"error":{"status":"INTERNAL"}})"); })
            << "the server answered 500";
        // Code 0 again stands apart from a real HTTP status, this time for a link that came back
        // but is no URL.
        QTest::newRow("link not an address")
            << Thrower([] { throw CloudFunctionError::httpError(0, "Invalid URL in response"); })
            << "the server gave an address Tavro does not use";
        QTest::newRow("link service unreachable")
            << Thrower([] { throw CloudFunctionError::networkError("Connection refused"); })
            << "the server could not be reached";
        QTest::newRow("link reply unreadable")
            << Thrower([] { throw CloudFunctionError::decodingError("missing url"); })
            << "the server's answer could not be read";
        QTest::newRow("download timed out")
            << Thrower([] { throw NetworkError(QNetworkReply::TimeoutError, "Operation timed out after 60000 ms"); })
            << "the server took too long to answer";
        // A different error type from the unreachable link service, yet the same sentence. The
        // host name in the message must not show up in it.
        QTest::newRow("host unknown")
            << Thrower([] { throw NetworkError(QNetworkReply::HostNotFoundError, "Host cdn.example not found"); })
            << "the server could not be reached";
        QTest::newRow("redirect loop")
            << Thrower([] { throw NetworkError(QNetworkReply::TooManyRedirectsError, "more than 5 redirects"); })
            << "the server sent it on through too many addresses";
        QTest::newRow("redirect to plain http")
            << Thrower([] { throw NetworkError(QNetworkReply::InsecureRedirectError, "http://cdn.example/a.mp4"); })
            << "the server sent it on to an address Tavro does not download from";
        // For a full disk, and for the size limit below, the system's own text is the whole
        // reason. The path and the "write" step are left out.
        QTest::newRow("disk full")
            << Thrower([] { throw AtomicFile::errorOf("write", "/cache/a.mp4", ENOSPC); })
            << "no space left on device";
        QTest::newRow("file size limit")
            << Thrower([] { throw AtomicFile::errorOf("write", "/cache/a.mp4", EFBIG); })
            << "file too large";
        // Other file errors are wrapped in a sentence, with the system's text in brackets.
        QTest::newRow("a folder in the way")
            << Thrower([] { throw AtomicFile::errorOf("replace", "/cache/a.mp4", EISDIR); })
            << "it could not be stored on this computer (is a directory)";
        // The fallback for a type without a sentence of its own: its what() text is not shown.
        QTest::newRow("anything else") << Thrower([] { throw std::runtime_error("std::bad_function_call"); })
                                       << "something unexpected went wrong";
    }
    void plainReasons()
    {
        QFETCH(Thrower, raise);
        QFETCH(QString, reason);
        try {
            raise();
            QFAIL("nothing thrown");
        } catch (const std::exception& error) {
            // Caught by reference, so the object is still the type that was thrown and
            // plainReason() can tell the types apart.
            QCOMPARE(LoopFetch::plainReason(error), reason);
        }
    }
};

QTEST_GUILESS_MAIN(tst_LoopFetch)
#include "tst_LoopFetch.moc"
