/*
 * Starts one browser process per page and keeps it until waitForAll() has collected it, which the
 * destructor does too, before the profile directories are removed. open() does not wait for the
 * page, so several can load side by side.
 */
#include "HeadlessBrowser.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

HeadlessBrowser::HeadlessBrowser() = default;

HeadlessBrowser::~HeadlessBrowser()
{
    waitForAll(20000);
}

QString HeadlessBrowser::problem()
{
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return QStringLiteral("chromium is missing: scripts/setup installs the package chromium");
    return {};
}

void HeadlessBrowser::open(const QUrl& url)
{
    opened << url;
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --dump-dom prints the page to standard output, which nothing here reads.
    process->setStandardOutputFile(QProcess::nullDevice());
    // Browsers sharing a profile would hand the page to the one already running; the number keeps
    // those started together apart.
    const QString profile = m_profiles.filePath(QString::number(m_processes.size()));
    process->start(QStringLiteral("chromium"),
                   { "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile, "--no-first-run",
                     "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", "--disable-extensions", "--disable-breakpad",
                     "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                     "--log-level=3", "--dump-dom", QString::fromUtf8(url.toEncoded()) });
    m_processes.push_back(std::move(process));
}

bool HeadlessBrowser::waitForAll(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    bool allExited = true;
    for (const auto& process : m_processes) {
        if (process->state() == QProcess::NotRunning)
            continue;
        // All share one deadline: if the first takes 60 of 90 s, the second has 30 s left. Once it
        // has passed, each still gets 1 ms before it is killed.
        if (!process->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            allExited = false;
            process->kill();
            process->waitForFinished(5000);
        }
    }
    m_processes.clear();
    return allExited;
}
