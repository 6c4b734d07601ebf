#pragma once

#include "platform/backend/AttestationClient.h"

// Linux has no app attestation: every request goes out without the token.
class UnavailableAttestationClient final : public AttestationClient
{
public:
    static UnavailableAttestationClient& shared()
    {
        static UnavailableAttestationClient client;
        return client;
    }

    QCoro::Task<std::optional<QString>> currentToken() override { co_return std::nullopt; }
};
