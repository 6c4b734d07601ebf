// The editor window: its panel, its live preview and its Escape key.
#include "shell/AppDelegate.h"

#include "dock/DockGeometry.h"
#include "editor/EditorPreviewController.h"
#include "platform/display/ScreenSource.h"
#include "platform/window/DockPanel.h"
#include "shell/EditorCloseAction.h"
#include "shell/EditorEscapeFilter.h"
#include "shell/EditorWindowModel.h"
#include "theme/Theme.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

// The argument of QQuickWindow::closing is a private type; its signal is connected without reading it.
Q_DECLARE_OPAQUE_POINTER(QQuickCloseEvent*)

namespace {

const QUrl editorView(QStringLiteral("qrc:/qt/qml/Tavro/Shell/EditorWindowView.qml"));

constexpr int editorWidth = 920;
constexpr int editorMaxHeight = 1080;
constexpr int editorVerticalRoom = 60;
const QRect noScreenArea(0, 0, 1440, 900);

// The panel's hold on its window model, let go with the panel; a running save holds it until the
// save ends.
class ModelHold : public QObject
{
public:
    ModelHold(std::shared_ptr<EditorWindowModel> model, QObject* parent)
        : QObject(parent)
        , m_model(std::move(model))
    {
    }

private:
    std::shared_ptr<EditorWindowModel> m_model;
};

// The panel takes clicks only on its card, wherever the card's layout puts it.
void followCard(DockPanel* panel)
{
    QQuickItem* root = panel->rootObject();
    QQuickItem* card = root ? root->findChild<QQuickItem*>(QStringLiteral("editorCard")) : nullptr;
    if (!card)
        return;
    const auto apply = [panel, card] {
        panel->setInputArea(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).toAlignedRect());
    };
    QObject::connect(card, &QQuickItem::xChanged, panel, apply);
    QObject::connect(card, &QQuickItem::yChanged, panel, apply);
    QObject::connect(card, &QQuickItem::widthChanged, panel, apply);
    QObject::connect(card, &QQuickItem::heightChanged, panel, apply);
    apply();
}

} // namespace

QRect AppDelegate::editorPanelFrame(const QList<ScreenDescriptor>& screens, quint32 mainDisplayId)
{
    const ScreenDescriptor* main = nullptr;
    for (const ScreenDescriptor& screen : screens) {
        if (mainDisplayId != 0 && screen.displayId == mainDisplayId) {
            main = &screen;
            break;
        }
    }
    if (!main && !screens.isEmpty())
        main = &screens.first();

    QRect area = noScreenArea;
    QRect free;
    if (main) {
        area = main->bounds.isEmpty() ? main->frame : main->bounds;
        free = main->workArea.intersected(area);
    }
    // Inside what the desktop's panels leave free, less room above and below.
    const int height = std::min(editorMaxHeight, (free.isEmpty() ? area : free).height() - editorVerticalRoom);
    return DockGeometry::fittedPanelFrame(QSize(editorWidth, height), area, free);
}

QRect AppDelegate::editorPanelFrame() const
{
    if (!m_deps.screens)
        return editorPanelFrame({}, 0);
    return editorPanelFrame(m_deps.screens->screens(), m_deps.screens->mainDisplayId());
}

DockPanel* AppDelegate::editorPanel() const
{
    return m_editorPanel;
}

EditorPreviewController* AppDelegate::editorController() const
{
    return m_editorController;
}

EditorWindowModel* AppDelegate::editorModel() const
{
    return m_editorModel;
}

void AppDelegate::showEditor(const Loop& loop, const EditChoice& choice)
{
    if (m_editorController)
        m_editorController->stop();
    if (DockPanel* earlier = m_editorPanel) {
        // Closing it lets editorPanelWillClose forget it; a panel that never showed has no close
        // event, so it is forgotten here as well.
        earlier->close();
        editorPanelWillClose(earlier);
    }

    auto* panel = new DockPanel(editorPanelFrame(), &Theme::sharedEngine());
    panel->setAllowsKey(true);
    // Without a compositor the card's rounded corners and its shadow would come out black.
    panel->setShapedToContent(true);
    auto* controller = new EditorPreviewController(loop, panel);
    // Held weakly: a close asked for after this panel went (a save ending late) closes nothing.
    auto* closeAction = new EditorCloseAction(
        [weakPanel = QPointer<DockPanel>(panel)] {
            if (weakPanel)
                weakPanel->close();
        },
        panel);
    auto model = std::make_shared<EditorWindowModel>(loop, controller, closeAction->action(), m_deps.editorWindow);
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    model->setSpeed(choice.speed);
    model->setLookId(choice.lookId);
    model->setStrength(choice.strength);
    new ModelHold(model, panel);
    panel->setInitialProperties({{QStringLiteral("editor"), QVariant::fromValue(model.get())},
                                 {QStringLiteral("closeAction"), QVariant::fromValue(closeAction)}});
    panel->setSource(editorView);
    followCard(panel);
    connect(panel, &QQuickWindow::closing, this, [this, panel] { editorPanelWillClose(panel); });

    m_editorPanel = panel;
    m_editorController = controller;
    m_editorModel = model.get();
    panel->show();
    panel->requestKeyboard();
    m_editorEscapeFilter = std::make_unique<EditorEscapeFilter>(panel);
}

void AppDelegate::editorPanelWillClose(DockPanel* panel)
{
    if (!panel || panel != m_editorPanel)
        return;
    if (m_editorController)
        m_editorController->stop();
    m_editorEscapeFilter.reset();
    m_editorController = nullptr;
    m_editorModel = nullptr;
    m_editorPanel = nullptr;
    panel->deleteLater();
}
