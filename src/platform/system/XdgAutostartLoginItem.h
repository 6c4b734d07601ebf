#pragma once

#include "platform/system/LoginItemService.h"

#include <QString>

// Launch at login on a freedesktop desktop: an autostart entry, <application id>.desktop in
// $XDG_CONFIG_HOME/autostart, that runs this executable. The entry counts as enabled while it
// exists and neither hides itself (Hidden=true) nor is switched off in GNOME's own key.
class XdgAutostartLoginItem : public LoginItemService
{
public:
    static constexpr const char* applicationId = "com.vxj.zizivezizodov";
    static constexpr const char* displayName = "TAVRO";

    // The running executable, in the user's autostart folder.
    static XdgAutostartLoginItem& shared();

    XdgAutostartLoginItem(QString autostartFolder, QString executablePath);

    // $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset).
    static QString userAutostartFolder();
    // The Exec value that runs `program` with no arguments: quoted where the Desktop Entry rules
    // reserve a character, then escaped as a string value.
    static QString execValue(const QString& program);

    QString entryPath() const;

    void registerItem() override;
    void unregisterItem() override;
    Status status() const override;

private:
    QByteArray entry() const;

    QString m_folder;
    QString m_executable;
};
