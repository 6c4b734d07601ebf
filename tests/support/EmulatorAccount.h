/*
 * Points the process-wide keychain store and cloud functions context at memory and local emulators
 * for as long as one object lives. The constructor installs the store before it builds the
 * AuthManager, then sets a context whose callbacks ask that manager for token, uid and email.
 * Since both settings belong to the process, only one instance may live at a time.
 */
#pragma once

#include "account/AuthManager.h"
#include "account/CloudFunctions.h"
#include "account/CloudNewsletterRegistration.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
#include "support/MemorySecretStore.h"

#include <memory>

// The account service on the local backend's identity emulator, its keychain in memory, and the
// cloud functions pointed at the functions emulator with that account's tokens. While it lives it
// is the keychain and the cloud functions' context of the process.
struct EmulatorAccount
{
    static QString host(const char* variable, const char* fallback)
    {
        return qEnvironmentVariable(variable, QString::fromLatin1(fallback));
    }

    MemorySecretStore keychain;
    HttpClient http;
    CloudNewsletterRegistration newsletter;
    std::unique_ptr<AuthManager> manager;

    EmulatorAccount()
    {
        KeychainHelper::setStore(&keychain);
        const QString base = QStringLiteral("http://%1/").arg(host("TAVRO_AUTH_EMULATOR_HOST", "127.0.0.1:9099"));
        manager = std::make_unique<AuthManager>(
            IdentityClient::Configuration{base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                          AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                          "http://localhost"},
            http, &newsletter);
        CloudFunctions::setContext(context());
    }

    ~EmulatorAccount()
    {
        // The context goes first because it points at http and the manager. The keychain queue is
        // then drained while the in-memory store is still installed, and only after that is the
        // store taken away.
        CloudFunctions::setContext(std::nullopt);
        manager.reset();
        KeychainQueue::waitForDone(60000);
        KeychainHelper::setStore(nullptr);
    }

    EmulatorAccount(const EmulatorAccount&) = delete;
    EmulatorAccount& operator=(const EmulatorAccount&) = delete;

    CloudFunctions::Context context()
    {
        CloudFunctions::Context context;
        context.functionsBaseURL = QStringLiteral("http://%1/demo-tavro/us-central1/")
                                       .arg(host("TAVRO_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001"));
        context.documentBaseURL = QStringLiteral("http://%1/").arg(host("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));
        context.projectId = QStringLiteral("demo-tavro");
        context.http = &http;
        context.attestation = &UnavailableAttestationClient::shared();
        // The callbacks keep a plain pointer, valid only until the destructor resets the manager,
        // so a copy of the context must not be used after that.
        AuthManager* account = manager.get();
        context.idToken = [account] { return account->getIDToken(); };
        context.uid = [account] { return account->uid(); };
        context.email = [account] { return account->email(); };
        return context;
    }
};
