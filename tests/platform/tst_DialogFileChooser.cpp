// The file chooser on a real X server (Xvfb) with Qt's own dialog: its title, its accept button,
// its filter, a choice and a cancel. The dialog is kept beside the test as file-chooser.png.
#include "platform/window/DialogFileChooser.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the chooser once it is up, from within its modal loop.
void whenShown(std::function<void(QFileDialog&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

FileChooser::Request videoRequest()
{
    FileChooser::Request request;
    request.title = "Choose a Video";
    request.acceptLabel = "Add";
    request.filterName = "MP4 or MOV · H.264 or HEVC · seamless loop, up to 4K. Audio is ignored.";
    request.mimeTypes = { "video/mp4", "video/quicktime" };
    return request;
}

} // namespace

class TestDialogFileChooser : public QObject
{
    Q_OBJECT

private slots:
    void choosesOneFile()
    {
        QTemporaryDir folder;
        for (const char* name : { "movie.MP4", "clip.mov", "notes.txt" })
            TestFiles::write(QDir(folder.path()), name, "x");
        QString title;
        QString accept;
        QStringList filters;
        whenShown([&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            accept = dialog.findChild<QDialogButtonBox*>()->buttons().first()->text();
            filters = dialog.nameFilters();
            dialog.setDirectory(folder.path());
            dialog.selectFile("movie.MP4");
            QTimer::singleShot(500, &dialog, [&dialog] {
                dialog.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("file-chooser.png"));
                static_cast<QDialog&>(dialog).accept();
            });
        });
        DialogFileChooser chooser;
        const std::optional<QUrl> chosen = chooser.chooseFile(videoRequest());
        QCOMPARE(title, QString("Choose a Video"));
        QCOMPARE(accept, QString("Add"));
        QCOMPARE(filters.size(), 1);
        QVERIFY(filters.first().startsWith(videoRequest().filterName + " ("));
        QVERIFY(chosen);
        QCOMPARE(*chosen, QUrl::fromLocalFile(QDir(folder.path()).filePath("movie.MP4")));
    }

    void cancelChoosesNothing()
    {
        whenShown([](QFileDialog& dialog) { dialog.reject(); });
        DialogFileChooser chooser;
        QVERIFY(!chooser.chooseFile(videoRequest()));
    }
};

QTEST_MAIN(TestDialogFileChooser)
#include "tst_DialogFileChooser.moc"
