#pragma once

#include <QWidget>

#include <functional>

class PerformanceFigures;
class PerformanceMonitor;
class QLabel;
class WallpaperEngine;

// The tray menu's performance block: the title with its information button, and the columns of
// CPU, graphics (only where a card reports a load) and memory that the monitor measures while the
// menu is open. The engine is only observed: whatever it publishes redraws the block.
class MenuPerformanceView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        PerformanceMonitor* monitor = nullptr;
        WallpaperEngine* engine = nullptr; // may be null
        int blockWidth = 330;
        std::function<void()> onInfo;
        // Processor cores online, asked at every redraw.
        std::function<int()> activeCores;
    };

    explicit MenuPerformanceView(Inputs inputs, QWidget* parent = nullptr);

private:
    struct ColumnLabels
    {
        QWidget* column;
        QLabel* label;
        QLabel* value;
        QLabel* subline;
    };

    QLayout* makeHeader(std::function<void()> onInfo);
    ColumnLabels makeColumn();
    void redraw();

    PerformanceFigures* m_figures;
    QList<ColumnLabels> m_columns;
};
