#pragma once

#include "catalog/LoadedImage.h"
#include "dock/AdjustLooksModel.h"
#include "editor/AdjustSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class LookSwatchStore;
class RemoteImageStore;

// The state and rules of the quick-adjust panel over one adjust session: which slider row is open,
// the name row, the hovered look, the chip and progress texts, and the loop's thumbnail from which
// the look swatches are asked for (once it arrives, then once per whole percent of strength).
// The view only binds to it and forwards its controls. Main thread only.
class AdjustControlsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AdjustSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    Q_PROPERTY(AdjustLooksModel* looks READ looks CONSTANT FINAL)
    // "", "speed" or "strength".
    Q_PROPERTY(QString expanded READ expanded NOTIFY expandedChanged FINAL)
    Q_PROPERTY(bool naming READ naming NOTIFY namingChanged FINAL)
    Q_PROPERTY(QString hoveredLookId READ hoveredLookId NOTIFY hoveredLookIdChanged FINAL)
    // "rendering", "naming" or "editing".
    Q_PROPERTY(QString mainArea READ mainArea NOTIFY stateChanged FINAL)
    Q_PROPERTY(int shownStrength READ shownStrength NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY stateChanged FINAL)
    Q_PROPERTY(int swatchPercent READ swatchPercent NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool speedChipActive READ speedChipActive NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsStrengthChip READ showsStrengthChip NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool strengthChipActive READ strengthChipActive NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY stateChanged FINAL)
    Q_PROPERTY(double speed READ speed NOTIFY stateChanged FINAL)
    Q_PROPERTY(double strength READ strength NOTIFY stateChanged FINAL)
    Q_PROPERTY(double speedMinimum READ speedMinimum NOTIFY sessionChanged FINAL)
    Q_PROPERTY(double speedStep READ speedStep CONSTANT FINAL)
    Q_PROPERTY(bool isThirtyFps READ isThirtyFps NOTIFY sessionChanged FINAL)
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY stateChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged FINAL)
    // Whether the loop's thumbnail arrived.
    Q_PROPERTY(bool hasBase READ hasBase NOTIFY baseChanged FINAL)

public:
    explicit AdjustControlsModel(QObject* parent = nullptr);
    ~AdjustControlsModel() override;

    // The stores asked; the shared ones unless set (before the session).
    void setSwatchStore(LookSwatchStore* store);
    void setImageStore(RemoteImageStore* store);

    AdjustSession* session() const { return m_session; }
    void setSession(AdjustSession* session);
    AdjustLooksModel* looks() { return &m_looks; }

    QString expanded() const { return m_expanded; }
    bool naming() const { return m_naming; }
    QString hoveredLookId() const { return m_hoveredLookId.value_or(QString()); }
    QString mainArea() const;
    // The strength in percent, truncated (0.755 shows 75).
    int shownStrength() const;
    QString strengthLabel() const;
    // The percent the swatches are rendered at (0.755 asks for 76).
    int swatchPercent() const;
    QString speedLabel() const;
    bool speedChipActive() const;
    bool showsStrengthChip() const;
    bool strengthChipActive() const;
    bool saveEnabled() const;
    double speed() const;
    double strength() const;
    double speedMinimum() const;
    // The step between the speeds the slider offers (SpeedSteps).
    static double speedStep();
    bool isThirtyFps() const;
    QString defaultName() const;
    QString name() const;
    void setName(const QString& name);
    bool hasProgress() const;
    double progress() const;
    // "Preparing…" before the first report, else "Rendering your version · 43%".
    QString progressText() const;
    QString errorText() const;
    bool hasBase() const { return m_base.has_value(); }

    // A chip: opens its row, closes it when open, or switches to it.
    Q_INVOKABLE void toggle(const QString& row);
    Q_INVOKABLE void beginNaming();
    Q_INVOKABLE void cancelNaming();
    Q_INVOKABLE void commitSave();
    Q_INVOKABLE void chooseLook(const QString& lookId);
    Q_INVOKABLE void setSpeed(double speed);
    Q_INVOKABLE void setStrength(double strength);
    // The pointer entered or left a look's tile; a leave only clears the tile it names.
    Q_INVOKABLE void hoverLook(const QString& lookId, bool inside);

signals:
    void sessionChanged();
    void expandedChanged();
    void namingChanged();
    void hoveredLookIdChanged();
    void stateChanged();
    void baseChanged();
    // The panel's three ways out: to the host.
    void keyboardActiveRequested(bool active);
    void saved();
    // The name field should take (true) or give up keyboard focus.
    void nameFocusRequested(bool focused);

private:
    QCoro::Task<void> loadThumbnail(QString loopId, QString address);
    void sessionValuesChanged();
    void askForSwatches();
    void setExpanded(const QString& row);
    void setNaming(bool naming);

    QPointer<AdjustSession> m_session;
    QPointer<LookSwatchStore> m_swatches;
    QPointer<RemoteImageStore> m_images;
    AdjustLooksModel m_looks;
    std::optional<LoadedImage> m_base;
    QString m_expanded;
    bool m_naming = false;
    std::optional<QString> m_hoveredLookId;
    int m_askedPercent = -1;
    // Raised for each session: a thumbnail that arrives for an earlier one is dropped.
    int m_generation = 0;
};
