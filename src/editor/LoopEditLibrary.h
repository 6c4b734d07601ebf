#pragma once

#include "account/CloudFunctions.h"
#include "catalog/Loop.h"
#include "editor/ColorLook.h"
#include "editor/EditState.h"
#include "editor/LoopEdit.h"
#include "platform/core/Error.h"
#include "platform/core/JoinAtQuit.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CacheManager;
class EditStillStore;
class EditStore;
class GradedRenderQueue;

// The signed-in user's saved versions and their rendering state. It registers new versions with
// the account, makes the source loop available through the download cache, renders it (colour
// grader or retimer), stores the video and its still, and reports progress and failure. At
// sign-in it loads the user's list and renders again every version whose video is missing.
// Graded renders run one at a time, a version the user just saved ahead of re-renders. At quit
// (JoinAtQuit) renders and stores under way are stopped and leave no file.
// Main thread; every assignment of `edits` and `state` notifies.
class LoopEditLibrary : public QObject
{
    Q_OBJECT
    // Known to QML as a property type of the views that are handed one.
    QML_ANONYMOUS
    Q_PROPERTY(QList<LoopEdit> edits READ edits NOTIFY editsChanged FINAL)
    Q_PROPERTY(StateTable state READ state NOTIFY stateChanged FINAL)

public:
    using StateTable = QHash<QString, EditState>;
    using Progress = std::function<void(double)>;

    class EditError : public Error
    {
    public:
        enum class Kind { notSignedIn, renderInFlight };

        static EditError notSignedIn();
        static EditError renderInFlight();

        Kind kind() const { return m_kind; }

    private:
        EditError(Kind kind, QString message);

        Kind m_kind;
    };

    // The text of a version whose id can never name a file here.
    static QString unstorableVersionText();

    // The two renderers; replaceable so tests can watch them.
    struct Renderers
    {
        std::function<QCoro::Task<void>(QString source, ColorLook look, double strength, double speed,
                                        QString destination, Progress progress)>
            grade;
        std::function<QCoro::Task<void>(QString source, double speed, QString destination, Progress progress)> retime;

        static Renderers real();
    };

    struct Dependencies
    {
        EditStore* store = nullptr;
        EditStillStore* stills = nullptr;
        CacheManager* cache = nullptr;
        // The loop in the current catalog.
        std::function<std::optional<Loop>(const QString& loopId)> loopById;
        // The variant for the connected displays (no 30 fps cap); none: the default file.
        std::function<std::optional<QString>(const QMap<QString, QString>& videoUrls)> variantForDisplays;
        // The application's private temporary folder for render files.
        QString tmpDir;
        Renderers renderers = Renderers::real();
    };

    // The application's library on the shared stores, cache and catalog.
    static LoopEditLibrary& shared();

    explicit LoopEditLibrary(Dependencies dependencies, QObject* parent = nullptr);
    ~LoopEditLibrary() override;

    // The user's versions: the server's order after loading, versions made in this run first.
    const QList<LoopEdit>& edits() const { return m_edits; }
    // Rendering state per version id; a version may have no entry.
    const StateTable& state() const { return m_state; }
    // The signed-in account, none while nobody is signed in.
    const std::optional<QString>& uid() const { return m_uid; }

    // Sets the account and loads its list on a later turn of the event loop.
    void start(const QString& uid);
    // Forgets the account, the versions and their states and deletes every still; stored videos
    // stay and running renders go on.
    void stop();
    // Loads the list from the account; a failure is only logged.
    QCoro::Task<void> refresh();
    // Registers, renders and stores a new version; returns it once it is stored (or waits for
    // its source loop to return to the catalog). `progress` gets the fraction done on the main
    // thread. Throws EditError, the cloud's errors, and the download's, renderer's or store's.
    QCoro::Task<LoopEdit> createEdit(QString sourceLoopId, double speed, QString lookId, double strength,
                                     QString name, Progress progress = {});
    // Any version of that loop pending or rendering.
    bool isRenderInFlight(const QString& sourceLoopId) const;
    // Removes the version here at once, with its video and still, and asks the server to delete it.
    Q_INVOKABLE void deleteEdit(const QString& editId);
    // Stops every render and store under way, waits for them until the deadline and removes what
    // the versions not yet stored wrote; true when no thread of theirs runs any more.
    bool stopAndJoin(QDeadlineTimer deadline);

    // Turns the server's form into a version: the look resolved (known id, else the nearest to
    // hue and temperature, else "original"), strength 1 when absent, the kind recomputed.
    static LoopEdit fromWire(const CloudFunctions::LoopEditWire& wire);

signals:
    void editsChanged();
    void stateChanged();

private:
    enum class Priority { saved, reloaded };

    QCoro::Task<void> materialize(LoopEdit edit, Progress progress, Priority priority);
    void ensureMaterialized(const LoopEdit& edit);
    QCoro::Task<void> materializeIgnoringOutcome(LoopEdit edit);
    QCoro::Task<void> backfillStill(QString editId);
    QCoro::Task<void> deleteOnServer(QString editId);
    QCoro::Task<QString> sourceFile(Loop loop);
    QCoro::Task<void> render(LoopEdit edit, QString source, QString output, Progress progress, Priority priority);
    void reportProgress(const QString& editId, double fraction, const Progress& progress);
    QString renderPath(const QString& editId) const;
    void setEdits(QList<LoopEdit> edits);
    void setState(const QString& editId, const EditState& state);

    Dependencies m_dependencies;
    QList<LoopEdit> m_edits;
    StateTable m_state;
    std::optional<QString> m_uid;
    // Raised by stop() and start(): a list asked for before is dropped.
    int m_session = 0;
    // Versions deleted while they rendered: their renders keep nothing.
    QSet<QString> m_deleted;
    std::unique_ptr<GradedRenderQueue> m_gradeQueue;
    JoinAtQuit m_joinAtQuit;
};
