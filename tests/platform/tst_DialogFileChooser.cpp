// The file chooser on a real X server (Xvfb) with Qt's own dialog: its title, its accept button,
// its filter shown whole, the folder it opens in, a choice and a cancel. The dialog is kept beside the test as file-chooser.png.
#include "platform/window/DialogFileChooser.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

// Types the name of `path` as a user would until the dialog holds it, then keeps a picture of the
// dialog and accepts. (selectFile() leaves the name field alone once it has the focus, which the
// window manager gives it at its own pace.) A dialog that never takes the name is cancelled after a
// minute so the test fails instead of hanging.
void acceptOnceSelected(QFileDialog& dialog, const QString& path)
{
    auto* poll = new QTimer(&dialog);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, poll, path] {
        if (dialog.selectedFiles() != QStringList { path }) {
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(path).fileName());
            return;
        }
        poll->stop();
        dialog.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("file-chooser.png"));
        static_cast<QDialog&>(dialog).accept();
    });
    poll->start();
    QTimer::singleShot(60000, &dialog, &QDialog::reject);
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
        QString openedIn;
        QString typeLine;
        int typeLineRoom = 0;
        int typeLineNeeds = 0;
        whenShown([&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            accept = dialog.findChild<QDialogButtonBox*>()->buttons().first()->text();
            filters = dialog.nameFilters();
            openedIn = dialog.directory().absolutePath();
            auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
            typeLine = types->currentText();
            typeLineRoom = types->width();
            // The text, its drop-down arrow and its frame.
            typeLineNeeds = std::max(types->sizeHint().width(), types->fontMetrics().horizontalAdvance(typeLine) + 20);
            acceptOnceSelected(dialog, QDir(folder.path()).filePath("movie.MP4"));
        });
        DialogFileChooser chooser;
        FileChooser::Request request = videoRequest();
        request.folder = folder.path();
        const std::optional<QUrl> chosen = chooser.chooseFile(request);
        QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
        // The type line shows the filter's name, whole.
        QCOMPARE(typeLine, videoRequest().filterName);
        QVERIFY2(typeLineRoom >= typeLineNeeds, qPrintable(QStringLiteral("%1 of %2").arg(typeLineRoom).arg(typeLineNeeds)));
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
