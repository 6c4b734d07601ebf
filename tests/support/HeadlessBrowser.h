#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

// Debian's chromium, headless, as the user's browser in tests: it loads a page, follows its
// redirects and exits. It reaches only 127.0.0.1: every other host goes to a closed proxy port
// and no name is resolved. Runs with --no-sandbox, since tests run as root.
class HeadlessBrowser
{
public:
    HeadlessBrowser();
    ~HeadlessBrowser();

    // Empty when chromium can be started, else what is missing.
    static QString problem();

    // Starts a browser on the URL; it exits once the page (after redirects) has loaded.
    void open(const QUrl& url);
    // Waits for every browser started here to exit; false when one had to be killed.
    bool waitForAll(int milliseconds = 90000);

    QList<QUrl> opened;

private:
    QTemporaryDir m_profiles;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
