/*
 * Lays out a header and a row of three prepared columns, then fills the columns from
 * PerformanceFigures. The widgets are built once; each change signal leads to redraw(), which
 * rewrites the texts and hides columns that have no figure. Labels are created without a parent
 * and get their owner when their layout is attached to a widget, so attaching has to come before
 * showing.
 */
#include "shell/MenuPerformanceView.h"

#include "shell/PerformanceFigures.h"
#include "telemetry/PerformanceReadout.h"
#include "theme/SymbolImageProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The menu's text colour, faded: secondary for titles and labels, tertiary for the sub-lines.
constexpr qreal secondaryOpacity = 0.55;
constexpr qreal tertiaryOpacity = 0.35;

// The opacity replaces the alpha of the palette colour; it is not multiplied with it.
QColor faded(const QWidget& widget, qreal opacity)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

QLabel* styledLabel(const QWidget& owner, qreal pointSize, QFont::Weight weight, qreal opacity, const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = owner.font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    // At full opacity the label keeps its inherited palette, so the value text has the menu's
    // ordinary colour.
    if (opacity < 1) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, faded(owner, opacity));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

// The monitor is dereferenced at once and must not be null; the engine is passed on as a pointer
// and may be. An empty activeCores falls back to PerformanceReadout's own count.
MenuPerformanceView::MenuPerformanceView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_figures(new PerformanceFigures(*inputs.monitor, inputs.engine,
                                       inputs.activeCores ? inputs.activeCores : PerformanceReadout::activeCores, this))
{
    setFixedWidth(inputs.blockWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(9);
    layout->addLayout(makeHeader(std::move(inputs.onInfo)));

    auto* figures = new QHBoxLayout;
    figures->setSpacing(24);
    // Three columns are made whatever the machine reports, and redraw() hides the surplus. A
    // fourth figure would not be shown, as redraw() loops over these columns.
    for (int i = 0; i < 3; ++i) {
        m_columns.append(makeColumn());
        figures->addWidget(m_columns.last().column, 0, Qt::AlignTop);
    }
    figures->addStretch();
    // Attaching the row makes this view the parent of the columns.
    layout->addLayout(figures);

    connect(m_figures, &PerformanceFigures::changed, this, &MenuPerformanceView::redraw);
    // Fills the block before the first change signal. It has to follow the attaching above,
    // because setVisible(true) on a column without a parent would open it as a window of its own.
    redraw();
}

QLayout* MenuPerformanceView::makeHeader(std::function<void()> onInfo)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel* title = styledLabel(*this, 10, QFont::DemiBold, secondaryOpacity, "performanceTitle");
    title->setText(PerformanceReadout::title());
    header->addWidget(title);
    // The expanding spacer pushes the button to the right edge and keeps at least 4 pixels between
    // it and the title.
    header->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* info = new QToolButton;
    info->setObjectName(QStringLiteral("performanceInfo"));
    info->setAutoRaise(true);
    info->setToolTip(PerformanceReadout::infoToolTip());
    // The icon takes its side from the title's font height, so the two match. The image is
    // requested in device pixels to stay sharp: a height of 16 at a ratio of 2 asks for 32 by 32.
    const int iconSide = QFontMetrics(title->font()).height();
    info->setIconSize(QSize(iconSide, iconSide));
    info->setIcon(QIcon(QPixmap::fromImage(SymbolImageProvider::render(
        QStringLiteral("info.circle"), faded(*this, secondaryOpacity), 2, QSize(iconSide, iconSide) * devicePixelRatio()))));
    connect(info, &QToolButton::clicked, this, [onInfo = std::move(onInfo)] {
        // Calling an empty std::function would throw, so without a handler a click does nothing.
        if (onInfo)
            onInfo();
    });
    header->addWidget(info);
    return header;
}

MenuPerformanceView::ColumnLabels MenuPerformanceView::makeColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("performanceColumn"));
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    // Digits of one width keep the value from jittering as it changes each second; the system
    // faces Qt picks here draw them that way.
    ColumnLabels labels { column, styledLabel(*this, 9, QFont::DemiBold, secondaryOpacity, "performanceLabel"),
                          styledLabel(*this, 13, QFont::DemiBold, 1, "performanceValue"),
                          styledLabel(*this, 9, QFont::Normal, tertiaryOpacity, "performanceSubline") };
    for (QLabel* label : { labels.label, labels.value, labels.subline })
        stack->addWidget(label);
    return labels;
}

void MenuPerformanceView::redraw()
{
    const QList<PerformanceReadout::Column>& columns = m_figures->columns();
    for (int i = 0; i < m_columns.size(); ++i) {
        const ColumnLabels& labels = m_columns[i];
        // With two figures, columns 0 and 1 are shown and column 2 is hidden; the continue below
        // then avoids reading past the end of the list. Figures fill from the left, so a missing
        // one leaves no gap.
        labels.column->setVisible(i < columns.size());
        if (i >= columns.size())
            continue;
        labels.label->setText(columns[i].label);
        labels.value->setText(columns[i].value);
        labels.subline->setText(columns[i].subline);
        // Fits the column to its new texts, whose widths can differ from the last ones.
        labels.column->adjustSize();
    }
}

#include "moc_MenuPerformanceView.cpp"
