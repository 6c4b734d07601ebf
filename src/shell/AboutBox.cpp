/*
 * Builds the About dialog on request and keeps at most one open. The token colours can be
 * translucent, so they are blended over the surface into opaque ones before they reach the palette
 * or the HTML. The box deletes itself on close, and a guarded pointer notices that, so the next
 * request builds and centres a new one.
 */
#include "shell/AboutBox.h"

#include "BuildConfig.h"

#include "theme/ThemeColors.h"
#include "theme/VXJColor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>

namespace AboutBox {

QString versionText()
{
    return QStringLiteral("Version %1 (build %2)")
        .arg(QString::fromUtf8(BuildConfig::appVersion), QString::fromUtf8(BuildConfig::buildNumber));
}

namespace {

QColor over(const QColor& colour, const QColor& surface)
{
    // Ordinary alpha blending, channel by channel: white at alpha 0.25 over black gives 0.25 in
    // each channel. The result is opaque, whatever the surface's own alpha.
    const qreal a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + surface.redF() * (1 - a), colour.greenF() * a + surface.greenF() * (1 - a),
                            colour.blueF() * a + surface.blueF() * (1 - a));
}

// The design tokens' surface and text colours, opaque over the surface.
QPalette tokenPalette(const QPalette& base)
{
    const QColor surface = ThemeColors::tavroSurface();
    QPalette palette(base);
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::WindowText, over(VXJColor::text(), surface));
    palette.setColor(QPalette::Text, over(VXJColor::text(), surface));
    palette.setColor(QPalette::ButtonText, over(VXJColor::text(), surface));
    palette.setColor(QPalette::Button, over(VXJColor::bgGlassHi(), surface));
    return palette;
}

QMessageBox* make()
{
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("About TAVRO"));
    box->setPalette(tokenPalette(box->palette()));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setTextFormat(Qt::RichText);
    // The box renders rich text, so every inserted string is escaped first; a "<" in a version
    // would otherwise be read as markup.
    box->setText(QStringLiteral("<b>TAVRO</b><br>%1").arg(versionText().toHtmlEscaped()));
    // The credits in the secondary text colour: what it does, then where to learn more.
    const QString secondary = over(VXJColor::muted(), ThemeColors::tavroSurface()).name();
    const QString site = QString::fromUtf8(BuildConfig::webServerURL).toHtmlEscaped();
    box->setInformativeText(QStringLiteral("<span style=\"color:%1\">%2<br>%3</span>")
                                .arg(secondary, QString::fromUtf8(tagline).toHtmlEscaped(), site));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

// Centred on the main display, as the other windows are.
void centreOnMainDisplay(QMessageBox& box)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the box keeps its default position.
    if (!screen)
        return;
    // Sizes the box to its content first; the centring below needs the final size.
    box.adjustSize();
    QRect frame(QPoint(0, 0), box.size());
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
}

} // namespace

QMessageBox& show()
{
    // Turns null when the closed box is deleted, so it never dangles between two requests.
    static QPointer<QMessageBox> open;
    if (!open) {
        open = make();
        centreOnMainDisplay(*open);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return *open;
}

} // namespace AboutBox
