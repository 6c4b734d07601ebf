#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// The app-attestation client: a token by which the backend can tell requests of this
// application from others.
class AttestationClient
{
public:
    virtual ~AttestationClient() = default;

    // The current token, without forcing a refresh; none when there is no token to be had.
    virtual QCoro::Task<std::optional<QString>> currentToken() = 0;
};
