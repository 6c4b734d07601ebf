#include "shell/AboutBox.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>

namespace AboutBox {

namespace {

QMessageBox* make()
{
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("About TAVRO"));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>TAVRO</b>"));
    // The credits in the secondary text colour: what it does, then where to learn more.
    const QString secondary = box->palette().color(QPalette::Disabled, QPalette::WindowText).name();
    const QString site = QString::fromUtf8(BuildConfig::webServerURL).toHtmlEscaped();
    box->setInformativeText(QStringLiteral("<span style=\"color:%1\">%2<br>%3</span>")
                                .arg(secondary, QString::fromUtf8(tagline).toHtmlEscaped(), site));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

} // namespace

QMessageBox& show()
{
    static QPointer<QMessageBox> open;
    if (!open)
        open = make();
    open->show();
    open->raise();
    open->activateWindow();
    return *open;
}

} // namespace AboutBox
