// The file chooser on a real X server (Xvfb) with Qt's own dialog: its title, its accept button,
// its filter shown whole, the folder it opens in, a choice and a cancel. The dialog is kept beside the test as file-chooser.png.
#include "platform/window/DialogFileChooser.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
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

// What the details view cuts: each header and listed text of the size, type and date columns
// that its cell does not show whole, and the columns' run past the view's width; empty once all
// three rows are listed and nothing is cut.
QStringList cutColumns(QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>("treeView");
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!details || !files)
        return { "no details view" };
    const QModelIndex folder = details->rootIndex();
    if (details->model()->rowCount(folder) < 3)
        return { "not listed yet" };
    QStringList cut;
    const QFontMetrics metrics(details->font());
    // A cell keeps this much on each side of its text before it elides it.
    const int margin = details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1;
    QHeaderView* header = details->header();
    for (int column = 1; column <= 3; ++column) {
        const QString label = details->model()->headerData(column, Qt::Horizontal).toString();
        if (header->sectionSize(column) < header->fontMetrics().horizontalAdvance(label) + 8)
            cut.append(QStringLiteral("header %1 in %2").arg(label).arg(header->sectionSize(column)));
        for (int row = 0; row < details->model()->rowCount(folder); ++row) {
            const QModelIndex cell = details->model()->index(row, column, folder);
            const QString text = cell.data().toString();
            const int needs = metrics.horizontalAdvance(text) + 2 * margin;
            if (text.isEmpty() || header->sectionSize(column) < needs)
                cut.append(QStringLiteral("'%1' in %2 of %3").arg(text).arg(header->sectionSize(column)).arg(needs));
        }
    }
    if (header->length() > details->viewport()->width())
        cut.append(QStringLiteral("columns %1 wide in a view of %2").arg(header->length()).arg(details->viewport()->width()));
    return cut;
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

    // Sizes in MiB, video types and dates of the files listed, each shown whole in a dialog that
    // opens at its own size.
    void detailColumnsShowWhole()
    {
        QTemporaryDir folder;
        TestFiles::write(QDir(folder.path()), "movie.MP4", "x");
        TestFiles::write(QDir(folder.path()), "clip.mov", "x");
        // Sparse: 10.5 MiB listed, nothing written.
        QFile large(QDir(folder.path()).filePath("large loop.mp4"));
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(11'010'048));
        large.close();
        QStringList cut { "never shown" };
        whenShown([&](QFileDialog& dialog) {
            auto* poll = new QTimer(&dialog);
            poll->setInterval(50);
            QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &cut, poll] {
                cut = cutColumns(dialog);
                if (!cut.isEmpty())
                    return;
                poll->stop();
                dialog.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("file-chooser-columns.png"));
                dialog.reject();
            });
            poll->start();
            QTimer::singleShot(60000, &dialog, &QDialog::reject);
        });
        DialogFileChooser chooser;
        FileChooser::Request request = videoRequest();
        request.folder = folder.path();
        chooser.chooseFile(request);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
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
