#pragma once

#include "theme/FontLookup.h"

#include <QHash>

// The application's font lookup: the faces bundled among the resources (":/tavro/fonts"), registered
// with Qt once and found by their PostScript names, and the families the system knows.
class FontRegistry : public FontLookup
{
public:
    // Registers the bundled faces on first use; needs the QGuiApplication.
    static FontRegistry& shared();

    // Registers every font file in the folder; returns how many faces it added.
    int registerFolder(const QString& folder);

    std::optional<QFont> face(const QString& postScriptName) const override;
    bool hasFamily(const QString& family) const override;
    // PostScript names of the faces registered so far.
    QStringList postScriptNames() const { return m_faces.keys(); }

    // The PostScript name (name id 6) from a font file's naming table; empty when it has none.
    static QString postScriptName(const QByteArray& nameTable);

private:
    struct Face
    {
        QString family;
        QFont::Weight weight = QFont::Normal;
        QString styleName;
    };
    QHash<QString, Face> m_faces;
};
