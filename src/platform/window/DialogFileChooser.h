#pragma once

#include "platform/window/FileChooser.h"

class QFileDialog;
class QTreeView;

// The desktop's file chooser through Qt's file dialog: the XDG portal's or the desktop's own
// dialog where the platform theme offers one, else Qt's. Application modal, and raised in front of
// other applications' windows, as the application has no window of its own to parent it to.
class DialogFileChooser final : public FileChooser
{
public:
    std::optional<QUrl> chooseFile(const Request& request) override;

    // The file name patterns of the types, each in lower and upper case ("*.mp4 *.MP4 …"), as
    // one name filter "<name> (<patterns>)".
    static QString nameFilter(const QString& name, const QStringList& mimeTypes);

    // The width a column of the dialog's details view needs to show its header and its listed
    // texts whole.
    static int columnNeeds(const QTreeView& details, int column);

private:
    // Qt's own dialog opens wide enough for its detail columns and keeps them whole; a desktop's
    // dialog is left as it is.
    static void fitColumns(QFileDialog& dialog);
};
