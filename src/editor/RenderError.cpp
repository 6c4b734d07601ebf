#include "editor/RenderError.h"

namespace {

// The text shown for a case without a text of its own: the generic wording of an error that only
// names its type and case number.
QString messageFor(RenderError::Kind kind, const QString& detail, const char* typeName)
{
    if (kind == RenderError::Kind::failed)
        return detail;
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(QLatin1String(typeName)).arg(int(kind));
}

} // namespace

RenderError::RenderError(Kind kind, QString detail, const char* typeName)
    : Error(messageFor(kind, detail, typeName))
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}
