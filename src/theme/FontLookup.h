#pragma once

#include <QFont>
#include <QString>

#include <optional>

// Finds fonts by name, as the design tokens ask for them.
class FontLookup
{
public:
    virtual ~FontLookup() = default;
    // The face with this PostScript name ("Figtree-Light"), when one is installed.
    virtual std::optional<QFont> face(const QString& postScriptName) const = 0;
    // Whether a font family of this name ("Figtree") is installed.
    virtual bool hasFamily(const QString& family) const = 0;
};
