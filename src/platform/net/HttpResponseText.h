#pragma once

#include "platform/core/Error.h"
#include "platform/net/HttpClient.h"

#include <QString>

#include <exception>

// How the cloud callers read a reply and an error for their log lines and errors.
namespace HttpResponseText {

// An HTTP status from 200 to 299.
bool isSuccess(const HttpResponse& response);
// The body as UTF-8 text; empty when it is not valid UTF-8.
QString body(const HttpResponse& response);
// An Error's message, else the exception's what() as UTF-8.
QString describe(const std::exception& error);

} // namespace HttpResponseText
