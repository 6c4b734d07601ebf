/*
 * Equips a QML engine with an import path, fonts and image providers, and keeps one such engine
 * for the process.
 */
#include "theme/Theme.h"

#include "theme/FontRegistry.h"
#include "theme/ShadowImageProvider.h"
#include "theme/SymbolImageProvider.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

void Theme::installInto(QQmlEngine& engine)
{
    // Where the modules Tavro.<Area> lie among the resources (Qt 6.4 does not look there by itself).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FontRegistry::shared();
    // The engine owns its providers; the check lets installInto run twice on one engine without
    // replacing them.
    if (!engine.imageProvider(ShadowImageProvider::providerId))
        engine.addImageProvider(ShadowImageProvider::providerId, new ShadowImageProvider);
    if (!engine.imageProvider(SymbolImageProvider::providerId))
        engine.addImageProvider(SymbolImageProvider::providerId, new SymbolImageProvider);
}

QQmlEngine& Theme::sharedEngine()
{
    // Becomes null when the application object deletes the engine, so a later call makes a new
    // one.
    static QPointer<QQmlEngine> engine;
    if (!engine) {
        engine = new QQmlEngine(QCoreApplication::instance());
        installInto(*engine);
    }
    return *engine;
}
