#include "platform/window/DialogFileChooser.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QTimer>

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
