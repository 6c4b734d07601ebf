#pragma once

#include <QString>

// Text from the catalog (titles, seasons, tags) set into a line of the program's own text.
namespace CatalogText {

// The text as a directional isolate (U+2068 … U+2069): whatever direction controls it carries, an
// unterminated right-to-left override among them, end at its edge and never reorder the rest of
// the line. Isolate ends without a start inside are dropped, so they cannot close the isolate early,
// and isolates left open inside are closed.
QString isolated(const QString& text);

} // namespace CatalogText
