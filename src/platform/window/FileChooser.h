#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Asks the user for one existing file. A seam: the application uses DialogFileChooser, tests
// answer on their own.
class FileChooser
{
public:
    struct Request
    {
        QString title;
        // The label of the button that accepts the choice.
        QString acceptLabel;
        // The name the file-type filter is shown under.
        QString filterName;
        // The types offered ("video/mp4", …); their file name patterns make the filter.
        QStringList mimeTypes;
        // The folder the chooser opens in; the chooser's own choice when empty.
        QString folder;
    };

    virtual ~FileChooser() = default;
    // Modal: returns once the chooser has closed; nothing when it was cancelled.
    virtual std::optional<QUrl> chooseFile(const Request& request) = 0;
};
