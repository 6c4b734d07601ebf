/*
 * Builds the alert for a failed settings write, with the cause worked into its message, and passes
 * it to the modal presenter.
 */
#include "modals/SettingsNotSavedAlert.h"

#include "modals/ModalPresenter.h"

namespace SettingsNotSavedAlert {

TavroAlert make(const QString& cause)
{
    // Inside a sentence: "no space left on device".
    QString reason = cause.isEmpty() ? QStringLiteral("the file could not be written") : cause;
    // Indexing the first character needs a non-empty string, which the fallback wording above
    // guarantees when no cause is given.
    reason[0] = reason[0].toLower();
    TavroAlert alert;
    alert.icon = QStringLiteral("exclamationmark.triangle");
    alert.title = QStringLiteral("Settings not saved");
    alert.message = QStringLiteral("TAVRO couldn’t save your settings: %1.\n\n"
                                   "Your changes stay in effect, and TAVRO keeps trying to save them.")
                        .arg(reason);
    alert.detailed = false;
    alert.primaryLabel = QStringLiteral("OK");
    return alert;
}

void present(const QString& cause)
{
    ModalPresenter::alert(make(cause));
}

} // namespace SettingsNotSavedAlert
