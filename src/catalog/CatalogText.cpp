/*
 * Wraps text in a first-strong isolate, which takes its direction from the text itself, and
 * balances the isolates found inside.
 */
#include "catalog/CatalogText.h"

namespace {

constexpr QChar leftToRightIsolate(0x2066);
constexpr QChar rightToLeftIsolate(0x2067);
constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

} // namespace

QString CatalogText::isolated(const QString& text)
{
    QString line;
    line.reserve(text.size() + 2);
    line += firstStrongIsolate;
    int open = 0;
    for (const QChar character : text) {
        if (character == leftToRightIsolate || character == rightToLeftIsolate || character == firstStrongIsolate)
            ++open;
        else if (character == popDirectionalIsolate) {
            if (open == 0)
                continue;
            --open;
        }
        line += character;
    }
    // One end for each isolate still open plus one for the wrapper: text with a single unclosed
    // start gets two.
    line += QString(open + 1, popDirectionalIsolate);
    return line;
}
