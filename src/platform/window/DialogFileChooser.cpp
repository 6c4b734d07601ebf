#include "platform/window/DialogFileChooser.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// The detail columns after the name: size, type and date modified.
constexpr int firstDetailColumn = 1;
constexpr int lastDetailColumn = 3;
// What the name column keeps at least beside the details; longer names are elided as ever.
constexpr int nameColumnRoom = 220;

// Widens the dialog, within its screen, until its details view shows every column whole; the
// view's own room is only known once the folder's files are listed.
void widenForColumns(QFileDialog& dialog, QTreeView& details)
{
    int needed = nameColumnRoom;
    for (int column = firstDetailColumn; column <= lastDetailColumn; ++column)
        needed += DialogFileChooser::columnNeeds(details, column);
    needed += details.verticalScrollBar()->sizeHint().width();
    const int missing = needed - details.viewport()->width();
    if (missing <= 0)
        return;
    int width = dialog.width() + missing;
    if (const QScreen* screen = dialog.screen())
        width = std::min(width, screen->availableGeometry().width());
    dialog.resize(width, dialog.height());
}

} // namespace

int DialogFileChooser::columnNeeds(const QTreeView& details, int column)
{
    // Public as a view's, protected as a tree view's.
    const QAbstractItemView& view = details;
    return std::max(view.sizeHintForColumn(column), details.header()->sectionSizeHint(column));
}

void DialogFileChooser::fitColumns(QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!details || !files)
        return;
    // Size, type and date take what their texts need; the name gets the rest.
    QHeaderView* header = details->header();
    for (int column = firstDetailColumn; column <= lastDetailColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Checked once shown, and again whenever listed files change what the columns need, after
    // the view has laid them out.
    auto* check = new QTimer(&dialog);
    check->setSingleShot(true);
    check->setInterval(0);
    QObject::connect(check, &QTimer::timeout, &dialog, [&dialog, details] {
        if (dialog.isVisible())
            widenForColumns(dialog, *details);
    });
    const auto recheck = [check] { check->start(); };
    QObject::connect(files, &QFileSystemModel::directoryLoaded, check, recheck);
    QObject::connect(files, &QAbstractItemModel::rowsInserted, check, recheck);
    QObject::connect(files, &QAbstractItemModel::dataChanged, check, recheck);
    check->start();
}

std::optional<QUrl> DialogFileChooser::chooseFile(const Request& request)
{
    QFileDialog dialog;
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(nameFilter(request.filterName, request.mimeTypes));
    // The filter's line shows its name whole: the patterns still filter, unlisted.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        types->setMinimumWidth(types->sizeHint().width());
    }
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    fitColumns(dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The application lives in the tray: without this the chooser could open behind other windows.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Raised once shown, from within its own modal loop.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty() || !chosen.first().isValid())
        return std::nullopt;
    return chosen.first();
}

QString DialogFileChooser::nameFilter(const QString& name, const QStringList& mimeTypes)
{
    const QMimeDatabase database;
    QStringList patterns;
    for (const QString& mimeType : mimeTypes) {
        for (const QString& pattern : database.mimeTypeForName(mimeType).globPatterns()) {
            // File names compare case by case on Linux: "movie.MP4" is a movie too.
            for (const QString& variant : { pattern.toLower(), pattern.toUpper() }) {
                if (!patterns.contains(variant))
                    patterns.append(variant);
            }
        }
    }
    // A name filter ends at its parenthesis: keep the name free of one.
    QString safeName = name;
    safeName.replace(QLatin1Char('('), QLatin1Char('[')).replace(QLatin1Char(')'), QLatin1Char(']'));
    return QStringLiteral("%1 (%2)").arg(safeName, patterns.join(QLatin1Char(' ')));
}
