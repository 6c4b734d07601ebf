#pragma once

// What the strip benchmarks share: the dock's views at the left edge of A over loops of one season,
// their thumbnails taken in turn, in a translucent window of the dock panel's frame.
#include "dock/DockGeometry.h"
#include "dock/DockTileFakes.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/core/UserDefaults.h"
#include "theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

class LeftDockStrip
{
public:
    LeftDockStrip(const QStringList& thumbnails, int loopCount)
    {
        for (int i = 0; i < loopCount; ++i) {
            Loop made = DockTileFakes::loop(QStringLiteral("loop-%1").arg(i), QStringLiteral("Storms"), {},
                                            QStringLiteral("Loop %1").arg(i));
            made.thumbnailUrl = thumbnails.at(i % thumbnails.size());
            m_inputs.loops.append(made);
        }
        m_inputs.freeLoops = m_inputs.loops;
        m_inputs.loopsBySeason = {{QStringLiteral("Storms"), m_inputs.loops}};
        m_inputs.connectedDisplays = {1};
        m_inputs.storedAssignment = [](quint32) { return std::optional<DisplayAssignments::Assignment>(); };
        DockTileList::Dependencies deps;
        deps.uiState = &m_ui;
        deps.selection = &m_selection;
        deps.inputs = [this] { return m_inputs; };
        m_tiles = std::make_unique<DockTileList>(deps);
        m_tiles->recompute();

        window.setColor(Qt::transparent);
        window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        window.setGeometry(frame);
    }

    // A root view (the dock's, or a stand-in) over the whole window; exits on a QML error.
    QQuickItem* load(const QUrl& source)
    {
        QQmlComponent component(&Theme::sharedEngine(), source);
        auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"uiState", QVariant::fromValue(&m_ui)}, {"selection", QVariant::fromValue(&m_selection)},
             {"tiles", QVariant::fromValue(m_tiles.get())}}));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        root->setParentItem(window.contentItem());
        root->setSize(frame.size());
        return root;
    }

    QQuickItem* loadDockRoot() { return load(QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockRootView.qml"))); }
    int tileCount() const { return m_tiles->rowCount(); }

private:
    QTemporaryDir m_dir;
    UserDefaults m_defaults { m_dir.filePath(QStringLiteral("defaults.ini")) };
    DockUIState m_ui { DockEdge::left };
    LibrarySelectionModel m_selection { m_defaults };
    DockTileInputs m_inputs;
    std::unique_ptr<DockTileList> m_tiles;

public:
    // The dock panel's frame at the left edge of A.
    const QRect frame { 0, 65, int(DockGeometry::bandThickness(DockEdge::left)), 950 };
    QQuickWindow window;
};
