/*
 * Judges a reply's status, decodes its body strictly and turns an exception into text.
 */
#include "platform/net/HttpResponseText.h"

#include <QStringDecoder>

bool HttpResponseText::isSuccess(const HttpResponse& response)
{
    return response.statusCode && *response.statusCode >= 200 && *response.statusCode <= 299;
}

QString HttpResponseText::body(const HttpResponse& response)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type forces the decoding here; hasError() would otherwise be asked before any
    // byte was read.
    const QString text = decoder.decode(response.body);
    return decoder.hasError() ? QString() : text;
}

QString HttpResponseText::describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}
