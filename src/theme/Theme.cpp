#include "theme/Theme.h"

#include "theme/FontRegistry.h"
#include "theme/ShadowImageProvider.h"
#include "theme/SymbolImageProvider.h"

#include <QQmlEngine>

// The QML module's type registration; naming it keeps it in every program that links the library.
void qml_register_types_Tavro();

void Theme::installInto(QQmlEngine& engine)
{
    [[maybe_unused]] static volatile auto keepRegistration = &qml_register_types_Tavro;
    // Where the module "Tavro" lies among the resources (Qt 6.4 does not look there by itself).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FontRegistry::shared();
    if (!engine.imageProvider(ShadowImageProvider::providerId))
        engine.addImageProvider(ShadowImageProvider::providerId, new ShadowImageProvider);
    if (!engine.imageProvider(SymbolImageProvider::providerId))
        engine.addImageProvider(SymbolImageProvider::providerId, new SymbolImageProvider);
}
