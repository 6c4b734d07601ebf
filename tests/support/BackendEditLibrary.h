#pragma once

#include "editor/EditStillStore.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "modals/TavroAlert.h"
#include "shell/AppDelegate.h"
#include "support/AwaitTask.h"
#include "support/BackendAppRig.h"
#include "support/EmulatorAccount.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

// The saved versions of a signed-in account of the local backend, for the tests that save one from
// the editor window or a quick adjust: an account signed up on the identity emulator and the
// library over a BackendAppRig's cache and catalog, its stores in a temporary folder. Started
// between the rig's startServices and startApplication, whose delegate then opens its editor
// window on it (wireEditorWindow); the delegate goes before it.
struct BackendEditLibrary
{
    std::unique_ptr<EmulatorAccount> account;
    QTemporaryDir root;
    std::unique_ptr<EditStore> edits;
    std::unique_ptr<EditStillStore> stills;
    std::unique_ptr<LoopEditLibrary> library;
    // What the editor window asked the user, in order.
    QList<TavroAlert> alerts;

    // Signs a new `<prefix>-…@example.com` in and waits for the library's first listing of its
    // versions. What went wrong, or empty.
    QString start(BackendAppRig& app, const QString& prefix)
    {
        account = std::make_unique<EmulatorAccount>();
        const QString email = QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
        awaitTask(account->manager->createAccount(email, QStringLiteral("correct-horse-7")));
        if (!account->manager->isSignedIn())
            return QStringLiteral("the new account is not signed in");

        edits = std::make_unique<EditStore>(EditStore::Dependencies{root.filePath(QStringLiteral("edits"))});
        EditStillStore::Dependencies stillDeps;
        stillDeps.stillsDir = root.filePath(QStringLiteral("stills"));
        EditStore* videos = edits.get();
        stillDeps.storedVideoPath = [videos](const QString& id) { return videos->storedFilePath(id); };
        stills = std::make_unique<EditStillStore>(stillDeps);
        LoopEditLibrary::Dependencies libraryDeps;
        libraryDeps.store = edits.get();
        libraryDeps.stills = stills.get();
        libraryDeps.cache = app.cache.get();
        libraryDeps.loopById = [&app](const QString& id) { return app.catalog->loop(id); };
        // What 1920 × 1080 displays ask for: the version renders from the 1080p file, not the 4K one.
        libraryDeps.variantForDisplays = [](const QMap<QString, QString>& urls) {
            return urls.contains(QStringLiteral("1080")) ? std::optional<QString>(QStringLiteral("1080")) : std::nullopt;
        };
        libraryDeps.tmpDir = app.cacheFixture.tmpDir();
        library = std::make_unique<LoopEditLibrary>(libraryDeps);
        QSignalSpy loaded(library.get(), &LoopEditLibrary::editsChanged);
        library->start(account->manager->uid());
        if (!loaded.wait(EngineRig::deadline))
            return QStringLiteral("the library never listed the account's versions");
        return {};
    }

    // The delegate's editor window saves into this library and asks through `alerts`.
    void wireEditorWindow(AppDelegate::Dependencies& deps)
    {
        deps.editorWindow.editLibrary = library.get();
        deps.editorWindow.alert = [this](const TavroAlert& alert) { alerts << alert; };
    }
};
