/*
 * Stacks the sea, the waveform overlay and the scene view, and keeps the creature world informed
 * of the panel's left edge in its window. The visibility watcher drives setWindowIsVisible(),
 * which pauses the upper two layers. Position is tracked by filtering the events of the panel and
 * its ancestors, and that list is rebuilt whenever one of them gets a new parent.
 */
#include "ui/creatures/CreaturesPanelView.h"

#include "creatures/SceneCreatureWorld.h"
#include "creatures/SceneView.h"
#include "ui/creatures/SeaBackgroundView.h"
#include "ui/creatures/WindowVisibilityWatcher.h"

#include <QEvent>

// Sibling widgets stack in the order they are created, so the order of the layer members in the
// class sets which lies on top.
CreaturesPanelView::CreaturesPanelView(SceneCreatureWorld& world, ThemeColors& colors,
    WaveformOverlay::PlaybackFraction playbackFraction, FrameClock::TimeSource sceneTime, QWidget* parent)
    : QWidget(parent)
    , world_(world)
    , sea_(new SeaBackgroundView(colors, this))
    , overlay_(new WaveformOverlay(world.waveform(), colors, std::move(playbackFraction), this))
    , sceneView_(new SceneView(this, std::move(sceneTime)))
    , visibility_(new WindowVisibilityWatcher(*this))
{
    sceneView_->setScene(world_.scene());
    connect(visibility_, &WindowVisibilityWatcher::visibleChanged, this, &CreaturesPanelView::setWindowIsVisible);
    watchAncestors();
}

void CreaturesPanelView::setWindowIsVisible(bool visible)
{
    // The flag starts as true, so a first report of a visible window changes nothing.
    if (visible == windowIsVisible_)
        return;
    windowIsVisible_ = visible;
    // Hidden, the scene view stops presenting; the sea shows in its place.
    sceneView_->setVisible(visible);
    overlay_->setSuspended(!visible);
}

void CreaturesPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* layer : { static_cast<QWidget*>(sea_), static_cast<QWidget*>(overlay_), static_cast<QWidget*>(sceneView_) })
        layer->setGeometry(rect());
}

// The panel's place in the window changes when it or any widget holding it
// moves or is resized (a divider drag moves whole columns).
void CreaturesPanelView::watchAncestors()
{
    // Old filters go first, or a widget that no longer holds the panel would keep reporting. An
    // ancestor may have been destroyed meanwhile, hence the null check.
    for (const QPointer<QWidget>& ancestor : ancestors_) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    ancestors_.clear();
    // The chain starts at the panel and includes the window itself: a panel in a splitter in a
    // window gives three filters.
    for (QWidget* widget = this; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        widget->installEventFilter(this);
        ancestors_.emplace_back(widget);
    }
    reportPosition();
}

bool CreaturesPanelView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        reportPosition();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CreaturesPanelView::reportPosition()
{
    const double x = mapTo(window(), QPoint(0, 0)).x();
    // Only the horizontal place counts, and the world is called only when it differs from the
    // value it holds.
    if (x != world_.panelMinX())
        world_.setPanelMinX(x);
}
