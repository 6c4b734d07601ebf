#pragma once

#include "catalog/LoadedImage.h"
#include "catalog/Loop.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AdjustLooksModel;
class LookGroupsModel;
class LookSwatchStore;
class RemoteImageStore;

// The look grid of the editor window: the chosen look's name for the header, Original in a list of
// its own, then the titled groups. It loads the loop's thumbnail and asks the store for swatches at
// the strength's whole percent, once the thumbnail is there and then each time that percent
// changes. A click chooses a look only while the grid is enabled. Main thread only.
class LookSwatchRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The editor window owns its look grid")
    Q_PROPERTY(QString lookId READ lookId NOTIFY lookIdChanged FINAL)
    Q_PROPERTY(QString lookName READ lookName NOTIFY lookIdChanged FINAL)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(AdjustLooksModel* original READ original CONSTANT FINAL)
    Q_PROPERTY(LookGroupsModel* groups READ groups CONSTANT FINAL)

public:
    struct Dependencies
    {
        // Null: the shared stores.
        LookSwatchStore* swatches = nullptr;
        RemoteImageStore* images = nullptr;
    };

    LookSwatchRowModel(const Loop& loop, Dependencies dependencies, QObject* parent = nullptr);
    ~LookSwatchRowModel() override;

    const QString& lookId() const { return m_lookId; }
    // The chosen look's name, Original's when the id names none.
    QString lookName() const;
    bool isEnabled() const { return m_enabled; }
    AdjustLooksModel* original() const { return m_original; }
    LookGroupsModel* groups() const { return m_groups; }
    // The percent swatches were last asked for; -1 before any.
    int askedPercent() const { return m_askedPercent; }
    bool hasBase() const { return m_base.has_value(); }

    void setLookId(const QString& lookId);
    void setStrength(double strength);
    void setEnabled(bool enabled);

    // A click on a swatch: announces the look while enabled, else nothing.
    Q_INVOKABLE void choose(const QString& lookId);

signals:
    void lookIdChanged();
    void enabledChanged();
    void lookChosen(const QString& lookId);
    void baseChanged();

private:
    QCoro::Task<void> loadThumbnail();
    void askForSwatches();
    void forEachList(const std::function<void(AdjustLooksModel&)>& apply);

    Loop m_loop;
    Dependencies m_dependencies;
    AdjustLooksModel* m_original;
    LookGroupsModel* m_groups;
    QString m_lookId;
    double m_strength = 1.0;
    bool m_enabled = true;
    std::optional<LoadedImage> m_base;
    int m_askedPercent = -1;
};
