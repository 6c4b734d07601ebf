/*
 * Builds a title row with an information button above three side-by-side labels, then keeps those
 * labels in step with the performance monitor. Each of the three connected signals leads to
 * refresh(), which reads all current values from the monitor again instead of using the signal's
 * argument. Only the memory signal sets m_sampled, so processor or graphics signals that come
 * before it leave the labels hidden.
 */
#include "shell/PerformanceBlockWidget.h"

#include "telemetry/PerformanceMonitor.h"
#include "telemetry/PerformanceReadout.h"
#include "theme/SymbolImageProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PerformanceBlockWidget::PerformanceBlockWidget(PerformanceMonitor& monitor, std::function<void()> onInfo, QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
{
    setFixedWidth(PerformanceReadout::blockWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 6, 14, 6);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(PerformanceReadout::title());
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* info = new QToolButton;
    info->setObjectName(QStringLiteral("performanceInfo"));
    info->setAutoRaise(true);
    info->setToolTip(PerformanceReadout::infoToolTip());
    info->setIcon(QIcon(QPixmap::fromImage(
        SymbolImageProvider::render(QStringLiteral("info.circle"), palette().color(QPalette::WindowText), 1.5, QSize(16, 16)))));
    connect(info, &QToolButton::clicked, this, [onInfo = std::move(onInfo)] { onInfo(); });
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(info);
    layout->addLayout(titleRow);

    auto* figures = new QHBoxLayout;
    // The labels are made once and reused. refresh() fills them by index, so their order in
    // m_columns is also the order on screen, and the equal stretch shares out the spare width.
    for (int i = 0; i < 3; ++i) {
        auto* column = new QLabel;
        column->setTextFormat(Qt::PlainText);
        column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_columns.append(column);
        figures->addWidget(column, 1);
    }
    layout->addLayout(figures);

    // The figures appear once the process has been measured; the graphics load can come alone.
    connect(&m_monitor, &PerformanceMonitor::memoryMBChanged, this, [this] {
        m_sampled = true;
        refresh();
    });
    connect(&m_monitor, &PerformanceMonitor::cpuPercentChanged, this, &PerformanceBlockWidget::refresh);
    connect(&m_monitor, &PerformanceMonitor::gpuPercentChanged, this, &PerformanceBlockWidget::refresh);
    refresh();
}

void PerformanceBlockWidget::refresh()
{
    const QList<PerformanceReadout::Column> columns =
        m_sampled ? PerformanceReadout::columns(m_monitor.cpuPercent(), m_monitor.gpuPercent(), m_monitor.memoryMB(),
                                                PerformanceReadout::activeCores())
                  : QList<PerformanceReadout::Column>{};
    for (int i = 0; i < m_columns.size(); ++i) {
        QLabel* label = m_columns[i];
        // The readout may give fewer columns than there are labels. With two columns, labels 0 and
        // 1 get text and label 2 is hidden; with none, all three are hidden. The second size check
        // keeps columns[i] in range.
        label->setVisible(i < columns.size());
        if (i < columns.size())
            label->setText(columns[i].label + QLatin1Char('\n') + columns[i].value + QLatin1Char('\n') + columns[i].subline);
    }
}
